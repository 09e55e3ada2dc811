#pragma once

#include <optional>
#include <string>

namespace glideon {

// Why the desktop application cannot start here (no display, or a build without a window);
// nothing when it can.
std::optional<std::string> desktopUnavailableReason();

// Runs the desktop application until the tray menu ends it. Returns the process exit code.
int runDesktopApp(int argc, char** argv);

}  // namespace glideon
