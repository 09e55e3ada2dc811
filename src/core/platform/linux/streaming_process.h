#pragma once

#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/process_runner.h"

namespace glideon::platform {

// A child that runs beside the program for as long as it likes; letting go of the handle ends
// it (SIGTERM).
class StreamingChild {
  public:
    virtual ~StreamingChild() = default;
};

// Starts `program` as runProcess does, but hands its standard output to `output` piece by
// piece as the child writes it (the result's standard output stays empty). `done` runs once
// the child has ended, or could not be started.
std::unique_ptr<StreamingChild> startStreamingProcess(boost::asio::io_context& context,
                                                      const std::string& program,
                                                      const std::vector<std::string>& arguments,
                                                      std::function<void(std::string_view)> output,
                                                      ProcessCompletion done);

}  // namespace glideon::platform
