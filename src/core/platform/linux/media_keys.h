#pragma once

#include <cstdint>
#include <vector>

namespace glideon::platform {

// The media keys of the desktop's input back end.
class MediaKeys {
  public:
    virtual ~MediaKeys() = default;
    // Presses and releases the key for a Windows media virtual-key code. Throws
    // std::runtime_error when the key cannot be sent, and std::invalid_argument for a code
    // that is not a media key.
    virtual void press(std::uint8_t virtualKey) = 0;
};

// Every media key's keysym.
std::vector<unsigned long> allMediaKeysyms();

// The XF86 keysym of a Windows media virtual-key code; std::invalid_argument for a code that
// is not a media key.
unsigned long requireMediaKeysym(std::uint8_t virtualKey);

}  // namespace glideon::platform
