// Suspend through logind: `systemctl suspend`, found on PATH like any other command.
#include <utility>

#include "core/platform/machine_suspend.h"

namespace glideon::platform {
namespace {

class LogindSuspend final : public MachineSuspend {
  public:
    explicit LogindSuspend(boost::asio::io_context& context) : context_(context) {}

    void suspendMachine(ProcessCompletion done) override {
        runProcess(context_, "systemctl", {"suspend"}, std::move(done));
    }

  private:
    boost::asio::io_context& context_;
};

}  // namespace

std::unique_ptr<MachineSuspend> createMachineSuspend(boost::asio::io_context& context) {
    return std::make_unique<LogindSuspend>(context);
}

}  // namespace glideon::platform
