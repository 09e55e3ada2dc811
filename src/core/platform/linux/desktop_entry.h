#pragma once

#include <string>

namespace glideon::platform::linux_desktop {

// The Exec value that starts `executable` with no arguments, quoted and escaped by the
// Desktop Entry rules. Throws std::invalid_argument for a path with a line break or another
// control character, which a desktop entry cannot hold.
std::string execValue(const std::string& executable);

// The whole autostart entry for `executable`.
std::string autostartEntry(const std::string& executable);

}  // namespace glideon::platform::linux_desktop
