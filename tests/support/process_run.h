/*
 * Turns the asynchronous runProcess into a blocking call by driving a private io_context, and
 * records how the completion arrived as well as its result.
 */
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/process_runner.h"

namespace glideon::testing {

struct ProcessOutcome {
    boost::system::error_code error;
    platform::ProcessResult result;
    // Counted rather than flagged, so a test can notice a handler that runs more than once.
    int completions = 0;
    bool completedInsideCall = false;
};

// Runs one child on a loop of its own until its completion (or `limit`) and records it.
inline std::optional<ProcessOutcome> runToEnd(
    const std::string& program, const std::vector<std::string>& arguments,
    std::chrono::seconds limit = std::chrono::seconds(20)) {
    boost::asio::io_context context;
    ProcessOutcome outcome;
    // True only while runProcess itself is executing; a handler called from run_for sees false.
    bool inside = true;
    platform::runProcess(context, program, arguments,
                         [&](boost::system::error_code error, platform::ProcessResult result) {
                             outcome.error = error;
                             outcome.result = std::move(result);
                             outcome.completedInsideCall = inside;
                             ++outcome.completions;
                         });
    inside = false;
    // Returns early once the loop has no work left, so the limit is only an upper bound.
    context.run_for(limit);
    if (outcome.completions == 0) {
        return std::nullopt;
    }
    return outcome;
}

}  // namespace glideon::testing
