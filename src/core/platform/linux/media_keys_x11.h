#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>

namespace glideon::platform {

class X11Keyboard;

// Media keys as the XF86 audio keysyms, typed through XTest on the display named by DISPLAY.
// The display is opened at the first key and kept; after a loss it is opened afresh. A
// keysym missing from the keymap goes through a spare keycode, cleared again a little after
// the key, as typing does.
class X11MediaKeys {
  public:
    explicit X11MediaKeys(boost::asio::io_context& context);

    // Presses and releases the key for a Windows media virtual-key code. Throws
    // std::runtime_error when there is no display or the key cannot be typed, and
    // std::invalid_argument for a code that is not a media key.
    void press(std::uint8_t virtualKey);

  private:
    void unbindLater();

    std::shared_ptr<X11Keyboard> keyboard_;
    boost::asio::steady_timer unbind_;
};

// The XF86 keysym of a Windows media virtual-key code; 0 for any other code.
unsigned long mediaKeysym(std::uint8_t virtualKey);

}  // namespace glideon::platform
