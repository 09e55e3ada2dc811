// The PowerShell scripts of the media keys and the master volume, character for character
// where their text is fixed, and by the facts the runtime depends on elsewhere.
#include "core/platform/windows_media_scripts.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/services/media_service.h"

namespace glideon {
namespace {

using platform::mediaKeyScript;
using platform::volumeReadScript;
using platform::volumeSettingScript;

// The nine fixed lines in front of the key code.
const std::string keyScriptBlock =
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

// Names are matched exactly: a capital letter, a trailing space, an empty or a very long name all
// fall back to 0xB3, the key that play and pause share. The action text itself never shows up in
// the script, because the whole script is compared and only the key code varies.
TEST(MediaKeyScript, EachActionPressesAndReleasesItsKey) {
    const std::vector<std::pair<std::string, std::string>> table{
        {"next", "0xB0"},        {"previous", "0xB1"},
        {"volume_up", "0xAF"},   {"volume_down", "0xAE"},
        {"volume_mute", "0xAD"}, {"play", "0xB3"},
        {"pause", "0xB3"},       {"", "0xB3"},
        {"volume", "0xB3"},      {"Next", "0xB3"},
        {"next ", "0xB3"},       {std::string(10240, 'x'), "0xB3"},
    };
    for (const auto& [action, code] : table) {
        const auto key = MediaService::mediaKeyFor(action);
        EXPECT_EQ(platform::virtualKeyText(key), code) << "action \"" << action << "\"";
        // The third argument of keybd_event tells the two calls apart: 0 presses the key and 2
        // releases it. Without the second call the key would stay down.
        EXPECT_EQ(mediaKeyScript(key), keyScriptBlock + code + ", 0, 0, 0); [Media]::keybd_event(" +
                                           code + ", 0, 2, 0);\n      ")
            << "action \"" << action << "\"";
    }
}

// The lines of a script, split at line feeds (a trailing piece without one included).
std::vector<std::string> lines(const std::string& text) {
    // Always returns at least one piece: "a\nb" gives "a" and "b", "a\n" gives "a" and an empty
    // piece, and empty text gives one empty piece. The volume tests rely on this to see what
    // follows the last line feed.
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // When no line feed is left, end is npos and the length is still far larger than the rest
        // of the text; substr cuts it down to what is there.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return out;
        }
        start = end + 1;
    }
}

// Where each name first appears in `text`, in the order given; npos when one is missing.
std::vector<std::size_t> positions(const std::string& text, const std::vector<std::string>& names) {
    std::vector<std::size_t> at;
    for (const auto& name : names) {
        // Each search begins at the start of the text, not behind the previous hit, so a name must
        // be long enough that its first appearance is the one meant.
        at.push_back(text.find(name));
    }
    return at;
}

void expectInOrder(const std::string& text, const std::vector<std::string>& names) {
    const auto at = positions(text, names);
    for (std::size_t i = 0; i < at.size(); ++i) {
        // This has to stop before the comparison below: npos is the largest value, so a missing
        // name would pass as coming after its predecessor. ASSERT leaves only this function, and
        // the calling test goes on.
        ASSERT_NE(at[i], std::string::npos) << names[i] << " is missing";
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << names[i - 1] << " must come before " << names[i];
        }
    }
}

// One generated script with what the shared checks need to know about it. The indentation differs,
// 8 spaces for setting and 6 for reading, so expected lines are built from indent instead of being
// written out.
struct VolumeScriptCase {
    std::string name;
    std::string script;
    std::string indent;
    std::string call;
};

// Values outside 0 to 100 are here on purpose: the script builder writes the number as it is
// given, without clamping it.
std::vector<VolumeScriptCase> volumeScripts() {
    return {
        {"setting 30", volumeSettingScript(30), "        ", "[AudioHelper]::SetSystemVolume(30)"},
        {"setting -5", volumeSettingScript(-5), "        ", "[AudioHelper]::SetSystemVolume(-5)"},
        {"setting 150", volumeSettingScript(150), "        ",
         "[AudioHelper]::SetSystemVolume(150)"},
        {"setting max", volumeSettingScript(INT64_MAX), "        ",
         "[AudioHelper]::SetSystemVolume(9223372036854775807)"},
        {"read", volumeReadScript(), "      ", "[AudioHelper]::GetSystemVolume()"},
    };
}

TEST(VolumeScripts, OneAddTypeStatementThenTheCallThenALineFeedAndTheIndent) {
    for (const auto& [name, script, indent, call] : volumeScripts()) {
        SCOPED_TRACE(name);
        const auto all = lines(script);
        // Guards the size() - 3 below, which would wrap around on a shorter list.
        ASSERT_GE(all.size(), 5U);
        EXPECT_EQ(all.front(), indent + "Add-Type -TypeDefinition '");
        EXPECT_EQ(all[all.size() - 3], indent + "'") << "the C# string ends on its own line";
        EXPECT_EQ(all[all.size() - 2], indent + call);
        EXPECT_EQ(all.back(), indent) << "a line feed and the indentation end the script";
        for (const auto& line : all) {
            // Searching backwards from position 0 can only match at the very start, so this is a
            // "starts with" check.
            EXPECT_EQ(line.rfind(indent, 0), 0U) << "not indented: " << line;
        }
        // The C# source sits between the two single quotes and may hold no other.
        const auto open = script.find('\'');
        const auto close = script.find('\'', open + 1);
        // A third single quote would end the PowerShell string early and leave the rest of the C#
        // source to be read as PowerShell.
        EXPECT_EQ(script.find('\'', close + 1), std::string::npos);
        EXPECT_EQ(script.find('\r'), std::string::npos);
    }
}

// Checks the declarations first and then the helper's calls. The pointers are released in the
// reverse of the order they were obtained, volume, device, enumerator, and CoUninitialize comes
// last because COM objects must be let go before it.
TEST(VolumeScripts, DeclareCoreAudioInTheOrderTheRuntimeCallsIt) {
    for (const auto& [name, script, indent, call] : volumeScripts()) {
        SCOPED_TRACE(name);
        // The space after "IMMDevice" matters: without it the search would stop at
        // IMMDeviceEnumerator, which is declared earlier.
        expectInOrder(script,
                      {"public class Audio", "public class MMDeviceEnumeratorComObject",
                       "public interface IMMDeviceEnumerator", "public interface IMMDevice ",
                       "public interface IAudioEndpointVolume", "public static class AudioHelper"});
        expectInOrder(script, {"[DllImport(\"ole32.dll\")]\n" + indent +
                                   "    public static extern int CoInitialize(IntPtr pvReserved);",
                               "public static extern void CoUninitialize();",
                               "public static extern int CoCreateInstance(ref Guid rclsid, IntPtr "
                               "pUnkOuter, uint dwClsContext, ref Guid riid, out IntPtr ppv);"});
        expectInOrder(script, {"[Guid(\"BCDE0395-E52F-467C-8E3D-C4579291692E\")]\n" + indent +
                               "public class MMDeviceEnumeratorComObject {\n" + indent + "}"});
        // A COM interface is called by vtable slot: the methods must follow the SDK's order.
        const std::vector<std::pair<std::string, std::vector<std::string>>> interfaces{
            {"A95664D2-9614-4F35-A746-DE8DB63617E6",
             {"IMMDeviceEnumerator {", "EnumAudioEndpoints(", "GetDefaultAudioEndpoint(",
              "GetDevice(", "RegisterEndpointNotificationCallback(",
              "UnregisterEndpointNotificationCallback("}},
            {"D666063F-1587-4E43-81F1-B948E807363F",
             {"IMMDevice {", "Activate(", "OpenPropertyStore(", "GetId(", "GetState("}},
            {"5CDF2C82-841E-4546-9722-0CF74078229A",
             {"IAudioEndpointVolume {", "RegisterControlChangeNotify(",
              "UnregisterControlChangeNotify(", "GetChannelCount(", "SetMasterVolumeLevel(",
              "SetMasterVolumeLevelScalar(", "GetMasterVolumeLevel(", "GetMasterVolumeLevelScalar(",
              "SetChannelVolumeLevel(", "SetChannelVolumeLevelScalar(", "GetChannelVolumeLevel(",
              "GetChannelVolumeLevelScalar(", "SetMute(", "GetMute(", "GetVolumeStepInfo(",
              "VolumeStepUp(", "VolumeStepDown(", "QueryHardwareSupport(", "GetVolumeRange("}},
        };
        for (const auto& [guid, methods] : interfaces) {
            // The first entry of each list is the interface name with its brace, not a method.
            // Joining it to the attributes proves that the GUID belongs to this very interface.
            const std::string head = "[ComImport]\n" + indent + "[Guid(\"" + guid + "\")]\n" +
                                     indent +
                                     "[InterfaceType(ComInterfaceType.InterfaceIsIUnknown)]\n" +
                                     indent + "public interface " + methods.front();
            const auto start = script.find(head);
            ASSERT_NE(start, std::string::npos) << methods.front();
            // Cuts the text at the interface's closing brace. Names such as "Activate(" turn up
            // again in the helper's calls, and a search through the whole script could be
            // satisfied by those.
            const auto body = script.substr(start, script.find(indent + "}", start) - start);
            // The opening parenthesis in each name separates methods that share a beginning, such
            // as GetChannelVolumeLevel and GetChannelVolumeLevelScalar.
            expectInOrder(body, methods);
            // The count also catches an extra method, which would shift the later slots but pass
            // the order check. IMMDevice has 5 entries, one of them the header, so 4 matches are
            // expected. Without PreserveSig, .NET would turn a failing HRESULT into an exception,
            // and the comparisons with 0 in the helper would not work as written.
            std::regex method(R"(\[PreserveSig\] int \w+\()");
            EXPECT_EQ(std::distance(std::sregex_iterator(body.begin(), body.end(), method),
                                    std::sregex_iterator()),
                      static_cast<long>(methods.size() - 1))
                << "every method keeps its HRESULT: " << methods.front();
        }
        // Enumerator in-process, default render device for multimedia, its endpoint volume.
        expectInOrder(script, {"Audio.CoInitialize(IntPtr.Zero);",
                               "Audio.CoCreateInstance(ref enumeratorClass, IntPtr.Zero, 1, ref "
                               "enumeratorInterface, out enumeratorPointer) != 0",
                               "GetDefaultAudioEndpoint(0, 1, out devicePointer) != 0",
                               "device.Activate(ref volumeInterface, 1, IntPtr.Zero, out "
                               "volumePointer) != 0",
                               "} catch {", "} finally {", "Marshal.Release(volumePointer);",
                               "Marshal.Release(devicePointer);",
                               "Marshal.Release(enumeratorPointer);", "Audio.CoUninitialize();"});
    }
}

TEST(VolumeScripts, SettingAndReadingDifferOnlyWhereTheyMust) {
    const std::string setting = volumeSettingScript(30);
    const std::string read = volumeReadScript();

    expectInOrder(
        setting,
        {"public static void SetSystemVolume(int level) {", "Guid eventContext = Guid.Empty;",
         "volume.SetMasterVolumeLevelScalar(level / 100.0f, ref eventContext);"});
    EXPECT_EQ(setting.find("GetSystemVolume"), std::string::npos);
    EXPECT_EQ(setting.find("GetDesktopWindow"), std::string::npos);

    // The reader starts from 50 and returns that when the level cannot be read. Otherwise the cast
    // drops the fraction, so a level of 0.379 is reported as 37. The final return stands after
    // CoUninitialize.
    expectInOrder(read, {"public static int GetSystemVolume() {", "int result = 50;",
                         "if (volume.GetMasterVolumeLevelScalar(out level) != 0) return result;",
                         "result = (int)(level * 100);", "Audio.CoUninitialize();",
                         "return result;\n          }"});
    // Imported by the read script's Audio class, never called.
    expectInOrder(read,
                  {"public class Audio {", "public static extern IntPtr GetDesktopWindow();",
                   "public static extern uint GetWindowThreadProcessId(IntPtr hWnd, out uint "
                   "lpdwProcessId);",
                   "public static extern int CoCreateInstance([MarshalAs(UnmanagedType.LPStruct)] "
                   "Guid rclsid, IntPtr pUnkOuter, uint dwClsContext, "
                   "[MarshalAs(UnmanagedType.LPStruct)] Guid riid, out IntPtr ppv);",
                   "public class MMDeviceEnumeratorComObject"});
    EXPECT_EQ(read.find("SetSystemVolume"), std::string::npos);
    // The search starts at AudioHelper, behind the import, so the declaration in the Audio class
    // is not counted as a call.
    EXPECT_EQ(read.find("GetDesktopWindow()", read.find("AudioHelper")), std::string::npos);

    // Apart from the value, every setting script is the same text.
    std::string other = volumeSettingScript(-7);
    // The search text includes "(-7)" because the declaration "SetSystemVolume(int level)" comes
    // first. It is 19 characters long, and all of it is replaced. If it were missing, replace
    // would throw and fail the test.
    other.replace(other.find("SetSystemVolume(-7)"), 19, "SetSystemVolume(30)");
    EXPECT_EQ(other, setting);
}

}  // namespace
}  // namespace glideon
