#include "gui/platform/window_system.h"

namespace glideon::gui {

// Windows has one window system: Qt's windows plugin.
std::optional<std::string> qtPlatformsForSession(const char*, const char*, const char*) {
    return std::nullopt;
}

void chooseWindowSystem() {}

}  // namespace glideon::gui
