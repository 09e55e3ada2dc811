#pragma once

namespace glideon::gui {

// The desktop app's own choices, kept across starts in the user's Qt settings of
// "Glideon" (on Linux $XDG_CONFIG_HOME/Glideon/Glideon.conf, on Windows the user's registry
// under Software\Glideon).
class DesktopSettings {
  public:
    // Whether the QR code carries the https URL; off until the user turns it on.
    static bool secureQrCode();
    // Keeps the choice; false (with a log line) when it could not be written.
    static bool setSecureQrCode(bool on);
};

}  // namespace glideon::gui
