/*
 * Tells why no desktop can be used, or returns nothing when one can: environment variables settle
 * it first, and only a plain X session is tested by connecting.
 */
#include <xcb/xcb.h>

#include <cstdlib>

#include "app/desktop_app.h"

namespace glideon {

std::optional<std::string> desktopUnavailableReason() {
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    // A platform named by the user (offscreen, wayland, ...) is taken at its word.
    if (isSet("QT_QPA_PLATFORM") || isSet("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    if (!isSet("DISPLAY")) {
        return "no display found (DISPLAY is not set)";
    }
    // xcb_connect returns an object even on failure, so the error is asked of it and it is
    // released either way.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reachable) {
        return "cannot open the display " + std::string(std::getenv("DISPLAY"));
    }
    return std::nullopt;
}

}  // namespace glideon
