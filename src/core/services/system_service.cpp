/*
 * Passes a sleep request on to a suspend back end held in one program-wide pointer, which
 * `initialize` fills and `shutdown` empties. A request goes through two nested calls, and a failed
 * start or a child that ends badly goes to the debug log instead of the caller.
 */
#include "core/services/system_service.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/log/debug_log.h"

namespace glideon {
namespace {

std::shared_ptr<platform::MachineSuspend>& backEnd() {
    static std::shared_ptr<platform::MachineSuspend> suspend;
    return suspend;
}

}  // namespace

void SystemService::initialize(std::shared_ptr<platform::MachineSuspend> suspend) {
    // Stored before the handlers are registered, so a "sleep" finds it in place.
    backEnd() = std::move(suspend);
    registerMessageHandlers();
}

void SystemService::shutdown() {
    backEnd().reset();
}

void SystemService::toggleSleep() {
    try {
        _toggleSleepWithWindowsAPI();
    } catch (const std::exception& error) {
        debugLog(std::string("Error toggling sleep mode: ") + error.what());
    }
}

void SystemService::_toggleSleepWithWindowsAPI() {
    static constexpr const char* startFailed = "Error toggling sleep mode with Windows API: ";
    try {
        // True after `shutdown`; the throw is caught below and logged.
        if (!backEnd()) {
            throw std::runtime_error("no suspend back end");
        }
        // The callback can outlive this call: it captures nothing, and `startFailed` is static.
        backEnd()->suspendMachine(
            [](boost::system::error_code error, platform::ProcessResult result) {
                if (error) {
                    // The child never ran: reported like a failed start, not left unseen.
                    debugLog(startFailed + error.message());
                } else if (result.exitCode != 0) {
                    debugLog("Error sending sleep command: " + result.standardError);
                }
            });
    } catch (const std::exception& error) {
        debugLog(startFailed + std::string(error.what()));
    }
}

}  // namespace glideon
