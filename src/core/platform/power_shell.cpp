/*
 * Builds PowerShell's arguments in one place, so that the command line written out as text and the
 * child process started here carry the same ones.
 */
#include "core/platform/power_shell.h"

#include <utility>

#include "core/platform/windows_command_line.h"

namespace glideon::platform {
namespace {

constexpr const char* powerShellProgram = "powershell";

}  // namespace

std::vector<std::string> powerShellArguments(const std::string& script) {
    // -Command stays last because PowerShell takes whatever follows it as the command.
    return {"-ExecutionPolicy", "Bypass", "-Command", script};
}

std::optional<std::string> powerShellCommandLine(const std::string& script) {
    return buildWindowsCommandLine(powerShellProgram, powerShellArguments(script));
}

void runPowerShell(boost::asio::io_context& context, const std::string& script,
                   ProcessCompletion done) {
    runProcess(context, powerShellProgram, powerShellArguments(script), std::move(done));
}

}  // namespace glideon::platform
