#pragma once

#include <boost/asio/io_context.hpp>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/process_runner.h"

namespace glideon::platform {

// The four arguments that run `script` in Windows PowerShell: the script is one argument,
// even when it spans several lines.
std::vector<std::string> powerShellArguments(const std::string& script);

// Told, on the loop, why work that was started without waiting could not run.
using FailureHandler = std::function<void(const std::string& description)>;

// Starts a PowerShell script without waiting for it and drops its result; a child that
// cannot be started is reported to the handler.
using ScriptStarter = std::function<void(const std::string& script, FailureHandler failed)>;

// Runs `script` with "powershell", found by the system's search, as a child process.
void runPowerShell(boost::asio::io_context& context, const std::string& script,
                   ProcessCompletion done);

}  // namespace glideon::platform
