#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// Xlib's own types stay out of this header: its macros (None, Bool, Status) clash with others.
struct _XDisplay;

namespace glideon::platform {

// Keys pressed on an X display through the XTest extension, by keysym. A keysym that no
// keycode carries is typed through a spare keycode (one without any keysym) bound to it.
// Applications read a changed keymap only once they reach its mapping event, so a binding stays
// until `endBurst`: spare keycodes are reused in turn and restored together at the end of a
// burst of typing, never right after the key. One thread uses an instance at a time.
class X11Keyboard {
  public:
    // Modifiers held around a key, as a bit set.
    enum Modifier : unsigned {
        shift = 1U << 0,
        control = 1U << 1,
        alt = 1U << 2,
    };

    // The keyboard of the display named by DISPLAY; throws std::runtime_error with a clear reason
    // when there is no display or no XTest extension. While one is held, every caller gets the
    // same instance for that display (typing and the media keys), so that spare keycodes are
    // handed out from one list and no binding is taken over by another user's.
    static std::shared_ptr<X11Keyboard> open();

    // Restores the spare keycodes still bound and closes the display.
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

    // Sends what is buffered and reads what the server sent back (mapping changes).
    void flush();

    // Ends a burst of typing: every spare keycode bound since the last burst is cleared again,
    // and the keymap is read afresh before the next key.
    void endBurst();

    // How many keycodes are free for binding on this display.
    std::size_t spareKeycodeCount();

  private:
    struct Placement {
        unsigned keycode = 0;
        bool shifted = false;
    };

    explicit X11Keyboard(_XDisplay* display);

    void loadKeymap();
    Placement place(unsigned long keysym);
    unsigned bindSpare(unsigned long keysym);
    unsigned modifierKeycode(unsigned modifier);
    void pressOrRelease(unsigned modifiers, bool press);
    void sendKey(unsigned keycode, bool press);

    _XDisplay* display_;
    bool keymapLoaded_ = false;
    int keysymsPerKeycode_ = 0;
    // Where each keysym of the keymap sits (the unshifted level wins), with our bindings.
    std::unordered_map<unsigned long, Placement> placements_;
    std::vector<unsigned> spare_;
    std::size_t nextSpare_ = 0;
    // The spare keycodes bound during this burst, by keycode.
    std::map<unsigned, unsigned long> bound_;
};

}  // namespace glideon::platform
