#pragma once

#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

#include "core/platform/process_runner.h"

namespace glideon::platform {

// The four arguments that run `script` in Windows PowerShell: the script is one argument,
// even when it spans several lines.
std::vector<std::string> powerShellArguments(const std::string& script);

// Runs `script` with "powershell", found by the system's search, as a child process.
void runPowerShell(boost::asio::io_context& context, const std::string& script,
                   ProcessCompletion done);

}  // namespace glideon::platform
