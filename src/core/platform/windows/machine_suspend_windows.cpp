// Suspend through PowerShell: a small C# class calls powrprof's SetSuspendState (sleep, not
// hibernation; wake events stay enabled).
#include <utility>

#include "core/platform/machine_suspend.h"
#include "core/platform/power_shell.h"

namespace glideon::platform {
namespace {

// The script as PowerShell receives it, every blank included; the last line holds six blanks
// and ends without a line feed.
// clang-format off
constexpr const char* kSleepScript =
    "      Add-Type -AssemblyName System.Windows.Forms\n"
    "      Add-Type -AssemblyName System.Runtime.InteropServices\n"
    "      \n"
    "      # 定义用于发送系统命令的类\n"
    "      Add-Type -TypeDefinition '\n"
    "      using System;\n"
    "      using System.Runtime.InteropServices;\n"
    "      \n"
    "      public class SystemPower {\n"
    "          [DllImport(\"user32.dll\")]\n"
    "          public static extern void SendMessage(IntPtr hWnd, uint Msg, IntPtr wParam, IntPtr lParam);\n"
    "          \n"
    "          [DllImport(\"powrprof.dll\", SetLastError = true)]\n"
    "          public static extern bool SetSuspendState(bool hibernate, bool forceCritical, bool disableWakeEvent);\n"
    "          \n"
    "          public static void Sleep() {\n"
    "              SetSuspendState(false, true, false);\n"
    "          }\n"
    "      }\n"
    "      '\n"
    "      \n"
    "      # 调用睡眠方法\n"
    "      [SystemPower]::Sleep()\n"
    "      ";
// clang-format on

class PowerShellSuspend final : public MachineSuspend {
  public:
    explicit PowerShellSuspend(boost::asio::io_context& context) : context_(context) {}

    void suspendMachine(ProcessCompletion done) override {
        runPowerShell(context_, kSleepScript, std::move(done));
    }

  private:
    boost::asio::io_context& context_;
};

}  // namespace

std::unique_ptr<MachineSuspend> createMachineSuspend(boost::asio::io_context& context) {
    return std::make_unique<PowerShellSuspend>(context);
}

}  // namespace glideon::platform
