#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool, Status) clash with other headers: include this one last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace glideon::testing {

// One key press as an application sees it: the keysym Xlib reads for the key in the event's
// modifier state, and which of Shift, Ctrl and Alt were down.
struct RecordedKey {
    unsigned long keysym = 0;
    bool shift = false;
    bool control = false;
    bool alt = false;

    bool operator==(const RecordedKey&) const = default;
};

inline std::string describe(const RecordedKey& key) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%lx", key.keysym);
    // Xlib allocates, and never frees, the names of Unicode keysyms: those go by number.
    const char* name = key.keysym >= 0x01000000UL ? nullptr : XKeysymToString(key.keysym);
    return std::string(key.control ? "Ctrl+" : "") + (key.alt ? "Alt+" : "") +
           (key.shift ? "Shift+" : "") + (name != nullptr ? name : hex);
}

inline std::ostream& operator<<(std::ostream& out, const RecordedKey& key) {
    return out << describe(key);
}

// The display's whole keymap: `perKeycode` keysyms for each keycode from `minKeycode` on.
struct Keymap {
    int minKeycode = 0;
    int perKeycode = 0;
    std::vector<KeySym> keysyms;

    int maxKeycode() const {
        return minKeycode + static_cast<int>(keysyms.size()) / std::max(perKeycode, 1) - 1;
    }
    const KeySym* levels(int keycode) const {
        return keysyms.data() + (keycode - minKeycode) * perKeycode;
    }
};

inline Keymap readKeymap(Display* display) {
    Keymap keymap;
    int maxKeycode = 0;
    XDisplayKeycodes(display, &keymap.minKeycode, &maxKeycode);
    const int count = maxKeycode - keymap.minKeycode + 1;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(keymap.minKeycode), count,
                                       &keymap.perKeycode);
    keymap.keysyms.assign(syms, syms + count * keymap.perKeycode);
    XFree(syms);
    return keymap;
}

// An X client with a window over the whole screen that holds the keyboard focus and records
// the key presses it gets, as a desktop application would read them: mapping events are
// applied in order, so keys typed through a freshly bound keycode read right.
class X11KeyRecorder {
  public:
    explicit X11KeyRecorder(const std::string& displayName) {
        display_.reset(XOpenDisplay(displayName.c_str()));
        if (!display_) {
            throw std::runtime_error("cannot open X display " + displayName);
        }
        Display* display = display_.get();
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask;
        window_ = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                static_cast<unsigned>(DisplayWidth(display, screen)),
                                static_cast<unsigned>(DisplayHeight(display, screen)), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display, window_);
        XEvent event;
        do {
            XNextEvent(display, &event);
        } while (event.type != MapNotify);
        XSetInputFocus(display, window_, RevertToParent, CurrentTime);
        // Xlib reads the keymap and asks for its changes only at the first key lookup, with a
        // window between the two in which a change goes unseen: do it now, before any typing.
        XKeyEvent probe{};
        probe.type = KeyPress;
        probe.display = display;
        probe.keycode = 38;
        KeySym keysym = NoSymbol;
        char text[8];
        XLookupString(&probe, text, sizeof text, &keysym, nullptr);
        XSync(display, False);
    }

    // Reads events until `count` key presses are in, or until `quiet` passes without any event
    // once `deadline` (from now) is over. Modifier keys themselves are not recorded.
    std::vector<RecordedKey> keys(
        std::size_t count, std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
        std::vector<RecordedKey> keys;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (keys.size() < count && std::chrono::steady_clock::now() < end) {
            if (!readPending(keys)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return keys;
    }

    // Every key press that arrives within `wait`.
    std::vector<RecordedKey> keysWithin(std::chrono::milliseconds wait) {
        return keys(static_cast<std::size_t>(-1), wait);
    }

    Display* display() const { return display_.get(); }

    // Whether the keymap has `keysym` only on a shifted level, so that typing it takes Shift.
    bool needsShift(KeySym keysym) const {
        const Keymap keymap = readKeymap(display_.get());
        for (int code = keymap.minKeycode; code <= keymap.maxKeycode(); ++code) {
            if (keymap.levels(code)[0] == keysym) {
                return false;
            }
        }
        return true;
    }

  private:
    struct DisplayCloser {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };

    bool readPending(std::vector<RecordedKey>& keys) {
        Display* display = display_.get();
        bool any = false;
        while (XPending(display) > 0) {
            any = true;
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            } else if (event.type == KeyPress) {
                KeySym keysym = NoSymbol;
                char text[32];
                XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
                if (IsModifierKey(keysym)) {
                    continue;
                }
                const unsigned state = event.xkey.state;
                keys.push_back({keysym, (state & ShiftMask) != 0, (state & ControlMask) != 0,
                                (state & Mod1Mask) != 0});
            }
        }
        return any;
    }

    std::unique_ptr<Display, DisplayCloser> display_;
    Window window_ = 0;
};

}  // namespace glideon::testing
