#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/platform/single_instance.h"

namespace glideon {

// Why the desktop application cannot start here (no display, or a build without a window);
// nothing when it can.
std::optional<std::string> desktopUnavailableReason();

// Runs the desktop application until the tray menu (or a later start, through `claim` when
// there is one) ends it; a later start's request to show brings the window to the front.
// Returns the process exit code.
int runDesktopApp(int argc, char** argv, std::unique_ptr<platform::InstanceClaim> claim);

}  // namespace glideon
