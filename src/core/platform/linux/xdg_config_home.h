#pragma once

#include <filesystem>

namespace glideon::platform::linux_paths {

// $XDG_CONFIG_HOME, or ~/.config when that is unset or not absolute. Throws
// std::runtime_error when the home folder is unknown.
std::filesystem::path xdgConfigHome();

}  // namespace glideon::platform::linux_paths
