#pragma once

#include <optional>
#include <string>

namespace glideon::gui {

// The Qt platform plugins to try for a session, when Glideon should name them: in a Wayland
// session the native Wayland plugin first and XWayland (xcb) where it is missing or fails. Qt
// 6.4 left to itself stays on XWayland under GNOME. Nothing when the user named a platform
// (QT_QPA_PLATFORM) or the session is not Wayland. Arguments are the variables' values, null
// when unset.
std::optional<std::string> qtPlatformsForSession(const char* qtPlatform, const char* sessionType,
                                                 const char* waylandDisplay);

// Sets QT_QPA_PLATFORM as above for this process, before the application object is made.
void chooseWindowSystem();

}  // namespace glideon::gui
