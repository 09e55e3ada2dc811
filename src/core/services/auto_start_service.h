#pragma once

namespace glideon {

// Starts the program when the current user logs in, undoes that, and tells whether it is set
// up. Keeps no state: every query asks the operating system again. Short and synchronous, so
// both the core loop and the GUI thread may call it; no call lets a failure escape.
class AutoStartService {
  public:
    // True when the running executable was registered.
    static bool enableAutoStart();
    // True when the registration was removed; false when there was none.
    static bool disableAutoStart();
    // True when a registration exists, whatever it points to.
    static bool isAutoStartEnabled();
    static bool toggleAutoStart(bool enable);

    // Enters the handler of the "auto_start" message into the dispatcher's table.
    static void initialize();

  private:
    static void registerMessageHandlers();
};

}  // namespace glideon
