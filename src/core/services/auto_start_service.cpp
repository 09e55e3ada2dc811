/*
 * Wraps the platform's login registration calls in `guarded`, so callers get a plain bool instead
 * of an exception. The executable's path is looked up inside the guarded lambda, so a failed
 * lookup also ends as false. No state is kept between calls.
 */
#include "core/services/auto_start_service.h"

#include <string_view>

#include "core/log/guarded_call.h"
#include "core/platform/autostart.h"
#include "core/platform/executable_path.h"

namespace glideon {
namespace {

// Runs one registration step; anything it raises becomes one log line and false.
template <typename Operation>
bool guarded(std::string_view errorPrefix, Operation operation) {
    bool succeeded = false;
    // `&&` reads `succeeded` after the call has run the lambda; a step returning false gives false
    // without an exception.
    return guardedCall(errorPrefix, [&] { succeeded = operation(); }) && succeeded;
}

}  // namespace

bool AutoStartService::enableAutoStart() {
    return guarded("Error enabling auto start (Windows): ",
                   [] { return platform::writeAutoStartEntry(platform::runningExecutablePath()); });
}

bool AutoStartService::disableAutoStart() {
    return guarded("Error disabling auto start (Windows): ",
                   [] { return platform::removeAutoStartEntry(); });
}

bool AutoStartService::isAutoStartEnabled() {
    return guarded("Error checking auto start (Windows): ",
                   [] { return platform::autoStartEntryExists(); });
}

bool AutoStartService::toggleAutoStart(bool enable) {
    return enable ? enableAutoStart() : disableAutoStart();
}

void AutoStartService::initialize() {
    registerMessageHandlers();
}

}  // namespace glideon
