#include "core/platform/power_shell.h"

#include <utility>

namespace glideon::platform {

std::vector<std::string> powerShellArguments(const std::string& script) {
    return {"-ExecutionPolicy", "Bypass", "-Command", script};
}

void runPowerShell(boost::asio::io_context& context, const std::string& script,
                   ProcessCompletion done) {
    runProcess(context, "powershell", powerShellArguments(script), std::move(done));
}

}  // namespace glideon::platform
