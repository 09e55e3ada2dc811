#include "core/platform/linux/media_keys_x11.h"

#include <array>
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

namespace {

// Each media virtual-key code with its XF86 keysym.
constexpr std::array<std::pair<std::uint8_t, unsigned long>, 6> mediaKeysyms{{
    {virtualKeyNextTrack, XF86XK_AudioNext},
    {virtualKeyPreviousTrack, XF86XK_AudioPrev},
    {virtualKeyPlayPause, XF86XK_AudioPlay},
    {virtualKeyVolumeUp, XF86XK_AudioRaiseVolume},
    {virtualKeyVolumeDown, XF86XK_AudioLowerVolume},
    {virtualKeyVolumeMute, XF86XK_AudioMute},
}};

}  // namespace

unsigned long mediaKeysym(std::uint8_t virtualKey) {
    for (const auto& [key, keysym] : mediaKeysyms) {
        if (key == virtualKey) {
            return keysym;
        }
    }
    return 0;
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
    unbindLater();
}

// Left bound, the keycode would stay in the desktop's keymap for good, where a media-key grab
// taken by keycode could catch it instead of the key it grabbed. Only media keys bind media
// keysyms (text never types one): any still bound when the wait ends was bound meanwhile.
void X11MediaKeys::unbindLater() {
    unbind_.expires_after(bindingLifetime);  // one wait for all keys pressed meanwhile
    unbind_.async_wait([this](boost::system::error_code error) {
        if (error) {
            return;  // replaced by a later wait, or ended with this object
        }
        try {
            for (const auto& entry : mediaKeysyms) {
                keyboard_->unbind(entry.second);  // passes over a keysym the keymap has itself
            }
        } catch (const std::exception&) {
            // The display went away meanwhile, and its bindings with it.
        }
    });
}

}  // namespace glideon::platform
