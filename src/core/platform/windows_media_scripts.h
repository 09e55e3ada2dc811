#pragma once

#include <cstdint>
#include <string>

namespace glideon::platform {

// The PowerShell scripts that press a media key and set or read the master volume on Windows.
// Built on every system so that their exact texts can be checked anywhere.

// A virtual-key code as the scripts write it: "0xB3".
std::string virtualKeyText(std::uint8_t virtualKey);

// Declares user32's keybd_event and presses and releases `virtualKey`.
std::string mediaKeyScript(std::uint8_t virtualKey);

// Sets the master volume of the default render device to `level` percent through Core Audio.
// The level is not clamped: Core Audio refuses a scalar outside 0.0 to 1.0 and the script
// still ends with exit code 0.
std::string volumeSettingScript(std::int64_t level);

// Prints the master volume of the default render device as an integer percentage (the
// fraction cut off), or 50 when a Core Audio step fails.
std::string volumeReadScript();

}  // namespace glideon::platform
