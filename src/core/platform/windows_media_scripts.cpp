#include "core/platform/windows_media_scripts.h"

#include <cstdio>
#include <string_view>

namespace glideon::platform {
namespace {

// keybd_event flags: 0 presses the key, 2 (KEYEVENTF_KEYUP) releases it.
constexpr std::string_view mediaKeyBlock =
    "      Add-Type -TypeDefinition '\n"
    "      using System;\n"
    "      using System.Runtime.InteropServices;\n"
    "      public class Media {\n"
    "          [DllImport(\"user32.dll\")]\n"
    "          public static extern void keybd_event(byte bVk, byte bScan, uint dwFlags, int "
    "dwExtraInfo);\n"
    "      }\n"
    "      '\n"
    "      [Media]::keybd_event(";

// The C# source of both volume scripts, written without indentation; it sits inside a
// single-quoted PowerShell string, so it must hold no single quote. Every COM method keeps its
// HRESULT ([PreserveSig]) and the interfaces list their methods in the Windows SDK's order,
// because the runtime calls them by their position in the vtable.
constexpr std::string_view audioClassHead = R"(public class Audio {
    [DllImport("ole32.dll")]
    public static extern int CoInitialize(IntPtr pvReserved);
    [DllImport("ole32.dll")]
    public static extern void CoUninitialize();
    [DllImport("ole32.dll")]
    public static extern int CoCreateInstance(ref Guid rclsid, IntPtr pUnkOuter, uint dwClsContext, ref Guid riid, out IntPtr ppv);
)";

// Imported by the read script's Audio class and never called.
constexpr std::string_view audioClassReadExtras = R"(    [DllImport("user32.dll")]
    public static extern IntPtr GetDesktopWindow();
    [DllImport("user32.dll")]
    public static extern uint GetWindowThreadProcessId(IntPtr hWnd, out uint lpdwProcessId);
    [DllImport("ole32.dll", EntryPoint = "CoCreateInstance")]
    public static extern int CoCreateInstance([MarshalAs(UnmanagedType.LPStruct)] Guid rclsid, IntPtr pUnkOuter, uint dwClsContext, [MarshalAs(UnmanagedType.LPStruct)] Guid riid, out IntPtr ppv);
)";

constexpr std::string_view coreAudioDeclarations = R"(}
[Guid("BCDE0395-E52F-467C-8E3D-C4579291692E")]
public class MMDeviceEnumeratorComObject {
}
[ComImport]
[Guid("A95664D2-9614-4F35-A746-DE8DB63617E6")]
[InterfaceType(ComInterfaceType.InterfaceIsIUnknown)]
public interface IMMDeviceEnumerator {
    [PreserveSig] int EnumAudioEndpoints(int dataFlow, uint dwStateMask, out IntPtr ppDevices);
    [PreserveSig] int GetDefaultAudioEndpoint(int dataFlow, int role, out IntPtr ppEndpoint);
    [PreserveSig] int GetDevice([MarshalAs(UnmanagedType.LPWStr)] string pwstrId, out IntPtr ppDevice);
    [PreserveSig] int RegisterEndpointNotificationCallback(IntPtr pClient);
    [PreserveSig] int UnregisterEndpointNotificationCallback(IntPtr pClient);
}
[ComImport]
[Guid("D666063F-1587-4E43-81F1-B948E807363F")]
[InterfaceType(ComInterfaceType.InterfaceIsIUnknown)]
public interface IMMDevice {
    [PreserveSig] int Activate(ref Guid iid, uint dwClsCtx, IntPtr pActivationParams, out IntPtr ppInterface);
    [PreserveSig] int OpenPropertyStore(uint stgmAccess, out IntPtr ppProperties);
    [PreserveSig] int GetId(out IntPtr ppstrId);
    [PreserveSig] int GetState(out uint pdwState);
}
[ComImport]
[Guid("5CDF2C82-841E-4546-9722-0CF74078229A")]
[InterfaceType(ComInterfaceType.InterfaceIsIUnknown)]
public interface IAudioEndpointVolume {
    [PreserveSig] int RegisterControlChangeNotify(IntPtr pNotify);
    [PreserveSig] int UnregisterControlChangeNotify(IntPtr pNotify);
    [PreserveSig] int GetChannelCount(out uint pnChannelCount);
    [PreserveSig] int SetMasterVolumeLevel(float fLevelDB, ref Guid pguidEventContext);
    [PreserveSig] int SetMasterVolumeLevelScalar(float fLevel, ref Guid pguidEventContext);
    [PreserveSig] int GetMasterVolumeLevel(out float pfLevelDB);
    [PreserveSig] int GetMasterVolumeLevelScalar(out float pfLevel);
    [PreserveSig] int SetChannelVolumeLevel(uint nChannel, float fLevelDB, ref Guid pguidEventContext);
    [PreserveSig] int SetChannelVolumeLevelScalar(uint nChannel, float fLevel, ref Guid pguidEventContext);
    [PreserveSig] int GetChannelVolumeLevel(uint nChannel, out float pfLevelDB);
    [PreserveSig] int GetChannelVolumeLevelScalar(uint nChannel, out float pfLevel);
    [PreserveSig] int SetMute([MarshalAs(UnmanagedType.Bool)] bool bMute, ref Guid pguidEventContext);
    [PreserveSig] int GetMute([MarshalAs(UnmanagedType.Bool)] out bool pbMute);
    [PreserveSig] int GetVolumeStepInfo(out uint pnStep, out uint pnStepCount);
    [PreserveSig] int VolumeStepUp(ref Guid pguidEventContext);
    [PreserveSig] int VolumeStepDown(ref Guid pguidEventContext);
    [PreserveSig] int QueryHardwareSupport(out uint pdwHardwareSupportMask);
    [PreserveSig] int GetVolumeRange(out float pflVolumeMindB, out float pflVolumeMaxdB, out float pflVolumeIncrementdB);
}
public static class AudioHelper {
)";

// Steps shared by both methods: the enumerator (in-process, context 1), the default render
// device (data flow 0) for multimedia (role 1), and its endpoint volume. Any failure stops.
constexpr std::string_view openEndpointVolume = R"(        try {
            Audio.CoInitialize(IntPtr.Zero);
            Guid enumeratorClass = new Guid("BCDE0395-E52F-467C-8E3D-C4579291692E");
            Guid enumeratorInterface = new Guid("A95664D2-9614-4F35-A746-DE8DB63617E6");
            if (Audio.CoCreateInstance(ref enumeratorClass, IntPtr.Zero, 1, ref enumeratorInterface, out enumeratorPointer) != 0) return RESULT;
            IMMDeviceEnumerator enumerator = Marshal.GetObjectForIUnknown(enumeratorPointer) as IMMDeviceEnumerator;
            if (enumerator == null) return RESULT;
            if (enumerator.GetDefaultAudioEndpoint(0, 1, out devicePointer) != 0) return RESULT;
            IMMDevice device = Marshal.GetObjectForIUnknown(devicePointer) as IMMDevice;
            if (device == null) return RESULT;
            Guid volumeInterface = new Guid("5CDF2C82-841E-4546-9722-0CF74078229A");
            if (device.Activate(ref volumeInterface, 1, IntPtr.Zero, out volumePointer) != 0) return RESULT;
            IAudioEndpointVolume volume = Marshal.GetObjectForIUnknown(volumePointer) as IAudioEndpointVolume;
            if (volume == null) return RESULT;
)";

constexpr std::string_view releaseEverything = R"(        } catch {
        } finally {
            if (volumePointer != IntPtr.Zero) Marshal.Release(volumePointer);
            if (devicePointer != IntPtr.Zero) Marshal.Release(devicePointer);
            if (enumeratorPointer != IntPtr.Zero) Marshal.Release(enumeratorPointer);
            Audio.CoUninitialize();
        }
)";

constexpr std::string_view pointers = R"(        IntPtr enumeratorPointer = IntPtr.Zero;
        IntPtr devicePointer = IntPtr.Zero;
        IntPtr volumePointer = IntPtr.Zero;
)";

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string setVolumeMethod() {
    std::string method = "    public static void SetSystemVolume(int level) {\n";
    method += pointers;
    method += replaceAll(std::string(openEndpointVolume), " RESULT;", ";");
    method +=
        "            Guid eventContext = Guid.Empty;\n"
        "            volume.SetMasterVolumeLevelScalar(level / 100.0f, ref eventContext);\n";
    method += releaseEverything;
    method += "    }\n";
    return method;
}

std::string getVolumeMethod() {
    std::string method =
        "    public static int GetSystemVolume() {\n"
        "        int result = 50;\n";
    method += pointers;
    method += replaceAll(std::string(openEndpointVolume), "RESULT", "result");
    method +=
        "            float level;\n"
        "            if (volume.GetMasterVolumeLevelScalar(out level) != 0) return result;\n"
        "            result = (int)(level * 100);\n";
    method += releaseEverything;
    method +=
        "        return result;\n"
        "    }\n";
    return method;
}

// Each line of `text` (which ends in a line feed) with `indent` in front, the last line
// feed dropped.
std::string indented(std::string_view text, std::string_view indent) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (!out.empty()) {
            out += '\n';
        }
        out += indent;
        out += text.substr(start, end - start);
        start = end + 1;
    }
    return out;
}

// The Add-Type statement, indented, followed by a new line holding `call` and then a line
// feed and the indentation once more.
std::string volumeScript(bool readForm, std::string_view indent, std::string_view call) {
    std::string source =
        "Add-Type -TypeDefinition '\n"
        "using System;\n"
        "using System.Runtime.InteropServices;\n";
    source += audioClassHead;
    if (readForm) {
        source += audioClassReadExtras;
    }
    source += coreAudioDeclarations;
    source += readForm ? getVolumeMethod() : setVolumeMethod();
    source += "}\n'\n";
    source += call;
    source += '\n';
    return indented(source, indent) + "\n" + std::string(indent);
}

}  // namespace

std::string virtualKeyText(std::uint8_t virtualKey) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(virtualKey));
    return text;
}

std::string mediaKeyScript(std::uint8_t virtualKey) {
    const std::string code = virtualKeyText(virtualKey);
    return std::string(mediaKeyBlock) + code + ", 0, 0, 0); [Media]::keybd_event(" + code +
           ", 0, 2, 0);\n      ";
}

std::string volumeSettingScript(std::int64_t level) {
    return volumeScript(false, "        ",
                        "[AudioHelper]::SetSystemVolume(" + std::to_string(level) + ")");
}

std::string volumeReadScript() {
    return volumeScript(true, "      ", "[AudioHelper]::GetSystemVolume()");
}

}  // namespace glideon::platform
