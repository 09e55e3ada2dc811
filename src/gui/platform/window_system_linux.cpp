/*
 * Chooses Qt's platform plugins from the session's environment variables and stores the choice in
 * QT_QPA_PLATFORM, which Qt reads when the application object is constructed.
 */
#include <cstdlib>

#include "core/platform/linux/input_back_end_choice.h"
#include "gui/platform/window_system.h"

namespace glideon::gui {

std::optional<std::string> qtPlatformsForSession(const char* qtPlatform, const char* sessionType,
                                                 const char* waylandDisplay) {
    if (qtPlatform != nullptr && *qtPlatform != '\0') {
        return std::nullopt;
    }
    if (waylandDisplay == nullptr || *waylandDisplay == '\0' ||
        !platform::isWaylandSession(sessionType, waylandDisplay)) {
        return std::nullopt;
    }
    return "wayland;xcb";
}

void chooseWindowSystem() {
    if (const auto platforms =
            qtPlatformsForSession(std::getenv("QT_QPA_PLATFORM"), std::getenv("XDG_SESSION_TYPE"),
                                  std::getenv("WAYLAND_DISPLAY"))) {
        // The 1 overwrites a variable that is set but empty, which the check above counts as
        // unset.
        setenv("QT_QPA_PLATFORM", platforms->c_str(), 1);
    }
}

}  // namespace glideon::gui
