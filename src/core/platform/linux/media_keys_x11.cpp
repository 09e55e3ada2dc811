#include "core/platform/linux/media_keys_x11.h"

#include <stdexcept>
#include <string>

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

void X11MediaKeys::press(std::uint8_t virtualKey) {
    const unsigned long keysym = mediaKeysym(virtualKey);
    if (keysym == 0) {
        throw std::invalid_argument("not a media key: " + std::to_string(virtualKey));
    }
    if (!keyboard_) {
        keyboard_ = X11Keyboard::open();
    }
    try {
        keyboard_->tapKeysym(keysym);
    } catch (...) {
        keyboard_.reset();  // the next key opens the display afresh
        throw;
    }
}

}  // namespace glideon::platform
