#include "core/platform/linux/media_keys_x11.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/platform/linux/x11_keyboard.h"
#include "core/platform/media_control.h"

// Xlib's macros (None, Bool, Status) clash with other headers: it comes last.
// clang-format off
#include <X11/XF86keysym.h>
// clang-format on

namespace glideon::platform {

unsigned long mediaKeysym(std::uint8_t virtualKey) {
    switch (virtualKey) {
        case virtualKeyNextTrack:
            return XF86XK_AudioNext;
        case virtualKeyPreviousTrack:
            return XF86XK_AudioPrev;
        case virtualKeyPlayPause:
            return XF86XK_AudioPlay;
        case virtualKeyVolumeUp:
            return XF86XK_AudioRaiseVolume;
        case virtualKeyVolumeDown:
            return XF86XK_AudioLowerVolume;
        case virtualKeyVolumeMute:
            return XF86XK_AudioMute;
        default:
            return 0;
    }
}

X11MediaKeys::X11MediaKeys(boost::asio::io_context& context) : unbind_(context) {}

void X11MediaKeys::press(std::uint8_t virtualKey) {
    const unsigned long keysym = mediaKeysym(virtualKey);
    if (keysym == 0) {
        throw std::invalid_argument("not a media key: " + std::to_string(virtualKey));
    }
    if (!keyboard_) {
        keyboard_ = X11Keyboard::open();
    }
    // Kept after a failure too: its display opens itself again after a loss.
    keyboard_->tapKeysym(keysym);
    unbindLater(keysym);
}

// Left bound, the keycode would stay in the desktop's keymap for good, where a media-key grab
// taken by keycode could catch it instead of the key it grabbed.
void X11MediaKeys::unbindLater(unsigned long keysym) {
    waiting_.insert(keysym);
    unbind_.expires_after(bindingLifetime);  // one wait for all keys pressed meanwhile
    unbind_.async_wait([this](boost::system::error_code error) {
        if (error) {
            return;  // replaced by a later wait, or ended with this object
        }
        const auto keysyms = std::exchange(waiting_, {});
        try {
            for (const unsigned long keysym : keysyms) {
                keyboard_->unbind(keysym);
            }
        } catch (const std::exception&) {
            // The display went away meanwhile, and its bindings with it.
        }
    });
}

}  // namespace glideon::platform
