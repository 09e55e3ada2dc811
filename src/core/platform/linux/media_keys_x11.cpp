#include "core/platform/linux/media_keys_x11.h"

#include "core/platform/linux/x11_keyboard.h"

namespace glideon::platform {

X11MediaKeys::X11MediaKeys(boost::asio::io_context& context) : unbind_(context) {}

void X11MediaKeys::press(std::uint8_t virtualKey) {
    const unsigned long keysym = requireMediaKeysym(virtualKey);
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
            for (const unsigned long keysym : allMediaKeysyms()) {
                keyboard_->unbind(keysym);  // passes over a keysym the keymap has itself
            }
        } catch (const std::exception&) {
            // The display went away meanwhile, and its bindings with it.
        }
    });
}

}  // namespace glideon::platform
