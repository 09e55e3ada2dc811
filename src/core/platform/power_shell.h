#pragma once

#include <boost/asio/io_context.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/process_runner.h"

namespace glideon::platform {

// The four arguments that run `script` in Windows PowerShell: the script is one argument,
// even when it spans several lines.
std::vector<std::string> powerShellArguments(const std::string& script);

// Told, on the loop, once work that was started without waiting is over: with why it could
// not run, or with nothing when it ran.
using WorkEnded = std::function<void(const std::optional<std::string>& failure)>;

// Starts a PowerShell script without waiting for it and drops its result; the handler learns
// when the child has ended, or why it could not be started.
using ScriptStarter = std::function<void(const std::string& script, WorkEnded ended)>;

// The Windows command line that runs `script`, or nothing when it cannot be written (see
// buildWindowsCommandLine).
std::optional<std::string> powerShellCommandLine(const std::string& script);

// Runs `script` with "powershell", found by the system's search, as a child process.
void runPowerShell(boost::asio::io_context& context, const std::string& script,
                   ProcessCompletion done);

}  // namespace glideon::platform
