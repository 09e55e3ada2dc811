#pragma once

#include <memory>

#include "core/platform/machine_suspend.h"

namespace glideon {

// Puts the PC to sleep when a phone asks ("sleep"). Starts the operating system's suspend
// and never waits for it; what went wrong is logged when the child ends.
class SystemService {
  public:
    // Takes the suspend back end and enters the "sleep" handler into the dispatcher's table.
    static void initialize(std::shared_ptr<platform::MachineSuspend> suspend);
    // Lets go of the back end; a later "sleep" is logged as an error.
    static void shutdown();

    static void toggleSleep();

  private:
    static void registerMessageHandlers();
    static void _toggleSleepWithWindowsAPI();
};

}  // namespace glideon
