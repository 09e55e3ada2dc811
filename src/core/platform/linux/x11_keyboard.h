#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/platform/linux/send_keys_parser.h"
#include "core/platform/linux/x11_display.h"

namespace glideon::platform {

// How long a spare keycode stays bound after its key: applications read a changed keymap only
// once they reach its mapping event, after the keys before it.
inline constexpr std::chrono::milliseconds bindingLifetime{500};

// Keys pressed on an X display through the XTest extension, by keysym. A keysym that no
// keycode carries is typed through a spare keycode (one without any keysym) bound to it.
// Applications look a key up in the keymap of the moment they read it, so a binding stays
// until `endBurst` (or `unbind`), and a spare keycode bound in this burst is bound again only
// after `settle`. One thread uses an instance at a time.
class X11Keyboard {
  public:
    // Modifiers held around a key, as a bit set.
    enum Modifier : unsigned {
        shift = modifierShift,
        control = modifierControl,
        alt = modifierAlt,
    };

    // The keyboard of the display named by DISPLAY; throws std::runtime_error with a clear reason
    // when there is no display or no XTest extension. While one is held, every caller gets the
    // same instance for that display (typing and the media keys), so that spare keycodes are
    // handed out from one list and no binding is taken over by another user's.
    static std::shared_ptr<X11Keyboard> open();

    // Releases what is still down, puts back the group and locks set aside for typing, restores
    // the spare keycodes still bound, and closes the display.
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // Presses and releases one keysym (binding a spare keycode when no keycode carries it).
    void tapKeysym(unsigned long keysym);

    // Presses and releases `keysym` while the modifiers in `held` are down (pressed before with
    // `pressModifiers`). Shift is added around the key alone when the keysym sits on the shifted
    // level of its keycode and `held` has no Shift. Throws std::runtime_error when the keysym
    // cannot be typed (no spare keycode to bind). The events go out at the next `flush`.
    void tapKeysym(unsigned long keysym, unsigned held);

    // Presses, or releases, the modifier keys in `modifiers` (a set of Modifier bits). Throws
    // std::runtime_error when the keymap has no key for one of them.
    void pressModifiers(unsigned modifiers);
    void releaseModifiers(unsigned modifiers);

    // Keys are placed as the first group of the keymap reads them with no modifier locked. For
    // a run of typing, `neutralizeLocks` sets the user's group and locked modifiers (Caps Lock,
    // Num Lock) aside and `restoreLocks` puts them back.
    void neutralizeLocks();
    void restoreLocks();

    // Whether typing `keysym` now would bind a spare keycode that was bound since the last
    // `settle`, before applications may have read the key typed through it.
    bool mustSettleBefore(unsigned long keysym);
    // Lets the spare keycodes bound so far be bound again (applications have had their time).
    void settle();

    // Sends what is buffered and reads what the server sent back (mapping changes); `sync`
    // also waits until the server has handled it.
    void flush();
    void sync();

    // Ends a burst of typing: every spare keycode bound since the last burst is cleared again,
    // and the keymap is read afresh before the next key.
    void endBurst();

    // Clears the spare keycode bound to `keysym`, if one is.
    void unbind(unsigned long keysym);

    // How many keycodes are free for binding on this display.
    std::size_t spareKeycodeCount();

  private:
    struct Placement {
        unsigned keycode = 0;
        bool shifted = false;
    };

    struct Locks {
        unsigned group = 0;
        unsigned modifiers = 0;
    };

    explicit X11Keyboard(std::shared_ptr<X11Display> display);

    // The display, with what was known of an earlier connection forgotten.
    _XDisplay* connection();
    void readEvents();
    void loadKeymap();
    Placement place(unsigned long keysym);
    unsigned bindSpare(unsigned long keysym);
    void clearBinding(unsigned keycode);
    unsigned modifierKeycode(unsigned modifier);
    void pressOrRelease(unsigned modifiers, bool press);
    void sendKey(unsigned keycode, bool press);

    std::shared_ptr<X11Display> display_;
    std::uint64_t generation_ = 0;
    bool keymapLoaded_ = false;
    int keysymsPerKeycode_ = 0;
    // Where each keysym of the keymap sits (the unshifted level wins), with our bindings.
    std::unordered_map<unsigned long, Placement> placements_;
    std::vector<unsigned> spare_;
    std::size_t nextSpare_ = 0;
    std::size_t boundSinceSettle_ = 0;
    // The spare keycodes bound during this burst, by keycode.
    std::map<unsigned, unsigned long> bound_;
    // Keys pressed and not yet released.
    std::set<unsigned> down_;
    // The user's group and locks while typing has set them aside.
    std::optional<Locks> setAside_;
};

}  // namespace glideon::platform
