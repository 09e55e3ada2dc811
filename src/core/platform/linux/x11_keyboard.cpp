// Keys on an X display through XTest, with spare keycodes for keysyms the keymap lacks.
#include "core/platform/linux/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace glideon::platform {
namespace {

std::string hexKeysym(unsigned long keysym) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0x%lx", keysym);
    return text.data();
}

// The keysyms that stand for a modifier, in the order we look for a key carrying one.
std::array<KeySym, 2> modifierKeysyms(unsigned modifier) {
    switch (modifier) {
        case X11Keyboard::shift:
            return {XK_Shift_L, XK_Shift_R};
        case X11Keyboard::control:
            return {XK_Control_L, XK_Control_R};
        default:
            return {XK_Alt_L, XK_Meta_L};
    }
}

const char* modifierName(unsigned modifier) {
    switch (modifier) {
        case X11Keyboard::shift:
            return "Shift";
        case X11Keyboard::control:
            return "Ctrl";
        default:
            return "Alt";
    }
}

constexpr std::array<unsigned, 3> allModifiers{X11Keyboard::shift, X11Keyboard::control,
                                               X11Keyboard::alt};

}  // namespace

std::shared_ptr<X11Keyboard> X11Keyboard::open() {
    auto display = X11Display::forEnvironment();
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<X11Keyboard>> opened;
    std::lock_guard lock(mutex);
    if (auto existing = opened[display->name()].lock()) {
        return existing;
    }
    display->get();  // fails here, with its reason, when the display cannot be used
    std::shared_ptr<X11Keyboard> keyboard(new X11Keyboard(display));
    opened[display->name()] = keyboard;
    return keyboard;
}

X11Keyboard::X11Keyboard(std::shared_ptr<X11Display> display) : display_(std::move(display)) {}

X11Keyboard::~X11Keyboard() {
    if (generation_ != display_->generation()) {
        return;  // the server we acted on is gone, and everything we did with it
    }
    try {
        Display* display = connection();
        for (const unsigned keycode : std::set<unsigned>(down_)) {
            sendKey(keycode, false);
        }
        restoreLocks();
        endBurst();
        XSync(display, False);
    } catch (const std::exception&) {
        // The display went away meanwhile: nothing is left to restore on it.
    }
}

Display* X11Keyboard::connection() {
    Display* display = display_->get();
    if (display_->generation() != generation_) {
        // A new connection, maybe to a new server: nothing known of the old one holds.
        generation_ = display_->generation();
        keymapLoaded_ = false;
        placements_.clear();
        spare_.clear();
        bound_.clear();
        down_.clear();
        setAside_.reset();
    }
    return display;
}

void X11Keyboard::tapKeysym(unsigned long keysym) {
    tapKeysym(keysym, 0);
    flush();
}

void X11Keyboard::tapKeysym(unsigned long keysym, unsigned held) {
    const Placement placement = place(keysym);
    const bool addShift = placement.shifted && (held & shift) == 0;
    if (addShift) {
        sendKey(modifierKeycode(shift), true);
    }
    sendKey(placement.keycode, true);
    sendKey(placement.keycode, false);
    if (addShift) {
        sendKey(modifierKeycode(shift), false);
    }
}

void X11Keyboard::pressModifiers(unsigned modifiers) {
    pressOrRelease(modifiers, true);
}

void X11Keyboard::releaseModifiers(unsigned modifiers) {
    pressOrRelease(modifiers, false);
}

void X11Keyboard::pressOrRelease(unsigned modifiers, bool press) {
    // Look every key up first, so a missing one presses nothing.
    std::array<unsigned, 3> keycodes{};
    for (std::size_t i = 0; i < allModifiers.size(); ++i) {
        if ((modifiers & allModifiers[i]) != 0) {
            keycodes[i] = modifierKeycode(allModifiers[i]);
        }
    }
    for (const unsigned keycode : keycodes) {
        if (keycode != 0) {
            sendKey(keycode, press);
        }
    }
}

void X11Keyboard::neutralizeLocks() {
    Display* display = connection();
    if (setAside_) {
        return;
    }
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        return;  // no XKB: the core keymap knows no groups
    }
    const Locks locks{state.locked_group, state.locked_mods};
    if (locks.group != 0) {
        XkbLockGroup(display, XkbUseCoreKbd, 0);
    }
    if (locks.modifiers != 0) {
        XkbLockModifiers(display, XkbUseCoreKbd, locks.modifiers, 0);
    }
    setAside_ = locks;
}

void X11Keyboard::restoreLocks() {
    Display* display = connection();
    if (!setAside_) {
        return;
    }
    const Locks locks = *setAside_;
    setAside_.reset();
    if (locks.group != 0) {
        XkbLockGroup(display, XkbUseCoreKbd, locks.group);
    }
    if (locks.modifiers != 0) {
        XkbLockModifiers(display, XkbUseCoreKbd, locks.modifiers, locks.modifiers);
    }
}

bool X11Keyboard::mustSettleBefore(unsigned long keysym) {
    loadKeymap();
    return placements_.find(keysym) == placements_.end() && !spare_.empty() &&
           boundSinceSettle_ >= spare_.size();
}

void X11Keyboard::settle() {
    boundSinceSettle_ = 0;
}

void X11Keyboard::flush() {
    connection();
    display_->flush();
    readEvents();
}

void X11Keyboard::sync() {
    connection();
    display_->sync();
    readEvents();
}

void X11Keyboard::readEvents() {
    Display* display = connection();
    // Every client gets the mapping events, asked for or not; unread they would pile up.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (bound_.empty()) {
                keymapLoaded_ = false;  // someone else changed the keymap
            }
        }
    }
}

void X11Keyboard::endBurst() {
    connection();
    if (!bound_.empty()) {
        for (const auto& binding : bound_) {
            clearBinding(binding.first);
        }
        bound_.clear();
        display_->sync();
    }
    keymapLoaded_ = false;
    flush();
}

void X11Keyboard::unbind(unsigned long keysym) {
    connection();
    const auto placed = placements_.find(keysym);
    if (placed == placements_.end()) {
        return;
    }
    const auto binding = bound_.find(placed->second.keycode);
    if (binding == bound_.end() || binding->second != keysym) {
        return;  // in the keymap of its own, or the keycode went to another keysym since
    }
    clearBinding(binding->first);
    bound_.erase(binding);
    placements_.erase(placed);
    sync();
}

std::size_t X11Keyboard::spareKeycodeCount() {
    loadKeymap();
    return spare_.size();
}

void X11Keyboard::loadKeymap() {
    Display* display = connection();
    if (keymapLoaded_) {
        return;
    }
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    const int count = maxKeycode - minKeycode + 1;
    int perKeycode = 0;
    KeySym* keymap =
        XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode), count, &perKeycode);
    if (keymap == nullptr) {
        display_->check();  // a lost connection says so
        throw std::runtime_error("cannot read the keymap of the X display");
    }
    placements_.clear();
    spare_.clear();
    nextSpare_ = 0;
    boundSinceSettle_ = 0;
    keysymsPerKeycode_ = perKeycode;
    // The first group, unshifted level first, so a keysym found there wins over a shifted one
    // elsewhere. Typing sets the user's group aside, so these are the keysyms the keys type.
    for (int level = 0; level < 2 && level < perKeycode; ++level) {
        for (int i = 0; i < count; ++i) {
            const KeySym* syms = keymap + static_cast<std::ptrdiff_t>(i) * perKeycode;
            KeySym keysym = syms[level];
            if (level == 1 && keysym == NoSymbol) {
                // A lone lower-case letter stands for both cases.
                KeySym lower = NoSymbol;
                KeySym upper = NoSymbol;
                XConvertCase(syms[0], &lower, &upper);
                keysym = upper != lower ? upper : NoSymbol;
            }
            if (keysym != NoSymbol) {
                placements_.try_emplace(
                    keysym, Placement{static_cast<unsigned>(minKeycode + i), level == 1});
            }
        }
    }
    // Spare keycodes from the top down: the lowest, 8, stands for evdev's reserved key.
    for (int i = count - 1; i >= 0; --i) {
        const KeySym* syms = keymap + static_cast<std::ptrdiff_t>(i) * perKeycode;
        bool empty = true;
        for (int level = 0; level < perKeycode; ++level) {
            empty = empty && syms[level] == NoSymbol;
        }
        if (empty) {
            spare_.push_back(static_cast<unsigned>(minKeycode + i));
        }
    }
    XFree(keymap);
    keymapLoaded_ = true;
}

X11Keyboard::Placement X11Keyboard::place(unsigned long keysym) {
    loadKeymap();
    if (const auto found = placements_.find(keysym); found != placements_.end()) {
        return found->second;
    }
    return {bindSpare(keysym), false};
}

unsigned X11Keyboard::bindSpare(unsigned long keysym) {
    if (spare_.empty() || keysymsPerKeycode_ < 1) {
        throw std::runtime_error("no spare keycode to type keysym " + hexKeysym(keysym));
    }
    const unsigned keycode = spare_[nextSpare_];
    nextSpare_ = (nextSpare_ + 1) % spare_.size();
    if (const auto previous = bound_.find(keycode); previous != bound_.end()) {
        placements_.erase(previous->second);
    }
    // The same keysym on both levels, so a held Shift still types it; a key of one group
    // types it in every group.
    std::vector<KeySym> syms(static_cast<std::size_t>(keysymsPerKeycode_), NoSymbol);
    syms[0] = keysym;
    if (syms.size() > 1) {
        syms[1] = keysym;
    }
    XChangeKeyboardMapping(connection(), static_cast<int>(keycode), keysymsPerKeycode_, syms.data(),
                           1);
    bound_[keycode] = keysym;
    placements_[keysym] = Placement{keycode, false};
    ++boundSinceSettle_;
    return keycode;
}

void X11Keyboard::clearBinding(unsigned keycode) {
    std::vector<KeySym> empty(static_cast<std::size_t>(keysymsPerKeycode_), NoSymbol);
    XChangeKeyboardMapping(connection(), static_cast<int>(keycode), keysymsPerKeycode_,
                           empty.data(), 1);
}

unsigned X11Keyboard::modifierKeycode(unsigned modifier) {
    loadKeymap();
    for (const KeySym keysym : modifierKeysyms(modifier)) {
        if (const auto found = placements_.find(keysym);
            found != placements_.end() && !found->second.shifted) {
            return found->second.keycode;
        }
    }
    throw std::runtime_error(std::string("the keymap of the X display has no ") +
                             modifierName(modifier) + " key");
}

void X11Keyboard::sendKey(unsigned keycode, bool press) {
    XTestFakeKeyEvent(connection(), keycode, press ? True : False, CurrentTime);
    if (press) {
        down_.insert(keycode);
    } else {
        down_.erase(keycode);
    }
}

}  // namespace glideon::platform
