#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>

#include "core/platform/linux/media_keys.h"

namespace glideon::platform {

class X11Keyboard;

// Media keys as the XF86 audio keysyms, typed through XTest on the display named by DISPLAY.
// The display is opened at the first key and kept; after a loss it is opened afresh. A
// keysym missing from the keymap goes through a spare keycode, cleared again a little after
// the key, as typing does.
class X11MediaKeys final : public MediaKeys {
  public:
    explicit X11MediaKeys(boost::asio::io_context& context);

    void press(std::uint8_t virtualKey) override;

  private:
    void unbindLater();

    std::shared_ptr<X11Keyboard> keyboard_;
    boost::asio::steady_timer unbind_;
};

}  // namespace glideon::platform
