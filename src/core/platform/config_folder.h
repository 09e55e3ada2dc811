#pragma once

#include <filesystem>

namespace glideon::platform {

// Glideon's folder in the user's configuration: $XDG_CONFIG_HOME/glideon (~/.config/glideon
// when that is unset or not absolute) on Linux, %APPDATA%\Glideon on Windows. Not created
// here. Throws std::runtime_error when the user's folders are unknown.
std::filesystem::path configFolder();

}  // namespace glideon::platform
