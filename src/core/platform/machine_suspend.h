#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>

#include "core/platform/process_runner.h"

namespace glideon::platform {

// Suspends the machine through a child process of the operating system's own tool. `done`
// gets the child's result when it has ended (or the error when it could not be started), on
// the loop. Never waits; every call starts a child of its own.
class MachineSuspend {
  public:
    virtual ~MachineSuspend() = default;
    virtual void suspendMachine(ProcessCompletion done) = 0;
};

// Windows: the SetSuspendState script through PowerShell. Linux: `systemctl suspend`.
std::unique_ptr<MachineSuspend> createMachineSuspend(boost::asio::io_context& context);

}  // namespace glideon::platform
