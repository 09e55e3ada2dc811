#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>
#include <functional>
#include <string>
#include <vector>

namespace glideon::platform {

// What a child process left behind once it ended. The texts are UTF-8: on Windows they are
// decoded from the system code page, elsewhere they are passed on as the child wrote them.
struct ProcessResult {
    // The child's exit code. On Windows, codes above 0x7FFFFFFF (NTSTATUS crash codes) read as
    // negative numbers; on POSIX a child ended by signal N reads as 128 + N, as in a shell.
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
};

// Called on the loop once the child has ended and both of its output streams are read to the
// end, or with an error (and an empty result) when the child could not be started.
using ProcessCompletion = std::function<void(boost::system::error_code error, ProcessResult)>;

// Starts `program` directly, without a shell, found by the system's search for executables,
// with exactly `arguments`. The child inherits this process's environment and current
// directory, gets a standard input that is already at its end, and shows no window. Never
// blocks the loop; `done` always runs later on `context`, never inside this call.
void runProcess(boost::asio::io_context& context, const std::string& program,
                const std::vector<std::string>& arguments, ProcessCompletion done);

}  // namespace glideon::platform
