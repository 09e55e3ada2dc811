#pragma once

#include <filesystem>

namespace glideon::platform {

// The current user's registration of this program to start at login (Windows: the "Glideon"
// value of the Run key; Linux: the XDG autostart entry glideon.desktop). Each returns false
// when the operating system refuses (no such entry, no access) and throws std::exception for
// any other failure.
bool writeAutoStartEntry(const std::filesystem::path& executable);
bool removeAutoStartEntry();
bool autoStartEntryExists();

}  // namespace glideon::platform
