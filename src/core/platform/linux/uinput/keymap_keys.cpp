// The keysym -> key table of an XKB keymap, read with libxkbcommon: each key's levels in the
// first layout, the modifier masks that reach each level, and which of those masks the
// back end can make by holding Shift and AltGr.
#include "core/platform/linux/uinput/keymap_keys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

namespace glideon::platform {

namespace {

struct ContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// XKB numbers keys as evdev code + 8.
constexpr xkb_keycode_t evdevOffset = 8;
constexpr std::uint32_t unicodeKeysymBase = 0x01000000;
// Enough for any key type in xkeyboard-config; masks beyond it are not needed.
constexpr std::size_t maskCapacity = 16;

const char* orNull(const std::string& name) {
    return name.empty() ? nullptr : name.c_str();
}

// Button codes on the keyboard would make udev and the desktop take it for a mouse or joystick.
bool isKeyboardKey(std::uint32_t code) {
    if (code == 0 || code > KEY_MAX) {
        return false;
    }
    const bool button = (code >= BTN_MISC && code < KEY_OK) ||
                        (code >= BTN_DPAD_UP && code <= BTN_DPAD_RIGHT) ||
                        (code >= BTN_TRIGGER_HAPPY && code <= BTN_TRIGGER_HAPPY40);
    return !button;
}

std::string describe(const KeyboardLayoutNames& names) {
    std::string text = names.layout.empty() ? "(default)" : names.layout;
    if (!names.variant.empty()) {
        text += " variant " + names.variant;
    }
    return text;
}

void keepFirstError(xkb_context* context, xkb_log_level level, const char* format,
                    va_list arguments) {
    auto& firstError = *static_cast<std::string*>(xkb_context_get_user_data(context));
    if (level > XKB_LOG_LEVEL_ERROR || !firstError.empty()) {
        return;
    }
    std::array<char, 256> text{};
    std::vsnprintf(text.data(), text.size(), format, arguments);
    firstError = text.data();
    while (!firstError.empty() && (firstError.back() == '\n' || firstError.back() == ' ')) {
        firstError.pop_back();
    }
}

}  // namespace

class KeymapReader {
  public:
    KeymapReader(xkb_keymap* keymap, KeymapKeys& table) : keymap_(keymap), table_(table) {}

    void read() {
        findModifierKeys();
        xkb_keymap_key_for_each(
            keymap_,
            [](xkb_keymap*, xkb_keycode_t keycode, void* reader) {
                static_cast<KeymapReader*>(reader)->readKey(keycode);
            },
            this);
    }

  private:
    // The keysym of `keycode`'s first level, or 0.
    xkb_keysym_t firstSym(xkb_keycode_t keycode) const {
        const xkb_keysym_t* syms = nullptr;
        return xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, 0, &syms) == 1 ? syms[0] : 0;
    }

    // The lowest key whose first level is `keysym`.
    std::optional<xkb_keycode_t> keyWithFirstSym(xkb_keysym_t keysym) const {
        for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap_);
             keycode <= xkb_keymap_max_keycode(keymap_); ++keycode) {
            if (isKeyboardKey(keycode - evdevOffset) && firstSym(keycode) == keysym) {
                return keycode;
            }
        }
        return std::nullopt;
    }

    // The modifiers the keymap sets while only `keycode` is held.
    xkb_mod_mask_t maskWhileHeld(xkb_keycode_t keycode) const {
        std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(keymap_));
        if (!state) {
            return 0;
        }
        xkb_state_update_key(state.get(), keycode, XKB_KEY_DOWN);
        return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
    }

    void findModifierKeys() {
        if (const auto shift = keyWithFirstSym(XKB_KEY_Shift_L)) {
            table_.shiftKey_ = static_cast<std::uint16_t>(*shift - evdevOffset);
            shiftMask_ = maskWhileHeld(*shift);
        }
        // AltGr, the key keyboards have for it, before the <LVL3> key no keyboard has.
        std::optional<xkb_keycode_t> levelThree;
        if (firstSym(KEY_RIGHTALT + evdevOffset) == XKB_KEY_ISO_Level3_Shift) {
            levelThree = KEY_RIGHTALT + evdevOffset;
        } else {
            levelThree = keyWithFirstSym(XKB_KEY_ISO_Level3_Shift);
        }
        if (levelThree) {
            table_.levelThreeKey_ = static_cast<std::uint16_t>(*levelThree - evdevOffset);
            levelThreeMask_ = maskWhileHeld(*levelThree);
        }
    }

    // Our level modifiers that make exactly `mask`, or nothing when it needs others (Caps Lock,
    // Num Lock, Control) or a modifier this keymap has no key for.
    std::optional<unsigned> modifiersFor(xkb_mod_mask_t mask) const {
        constexpr std::array<unsigned, 4> choices{0, levelShift, levelThree,
                                                  levelShift | levelThree};
        for (const unsigned choice : choices) {
            if (((choice & levelShift) != 0 && !table_.shiftKey_) ||
                ((choice & levelThree) != 0 && !table_.levelThreeKey_)) {
                continue;
            }
            const xkb_mod_mask_t made = ((choice & levelShift) != 0 ? shiftMask_ : 0) |
                                        ((choice & levelThree) != 0 ? levelThreeMask_ : 0);
            if (made == mask) {
                return choice;
            }
        }
        return std::nullopt;
    }

    // The fewest level modifiers that reach `level` of `keycode`.
    std::optional<unsigned> modifiersForLevel(xkb_keycode_t keycode, xkb_level_index_t level) {
        std::array<xkb_mod_mask_t, maskCapacity> masks{};
        const std::size_t count = xkb_keymap_key_get_mods_for_level(keymap_, keycode, 0, level,
                                                                    masks.data(), masks.size());
        std::optional<unsigned> best;
        for (std::size_t i = 0; i < count; ++i) {
            const auto modifiers = modifiersFor(masks[i]);
            if (modifiers && (!best || std::popcount(*modifiers) < std::popcount(*best))) {
                best = modifiers;
            }
        }
        return best;
    }

    void readKey(xkb_keycode_t keycode) {
        if (keycode < evdevOffset || !isKeyboardKey(keycode - evdevOffset)) {
            return;
        }
        const auto code = static_cast<std::uint16_t>(keycode - evdevOffset);
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, keycode, 0);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, level, &syms) != 1) {
                continue;
            }
            const auto modifiers = modifiersForLevel(keycode, level);
            if (!modifiers) {
                continue;
            }
            // Keys come in ascending order: the first key for a keysym is kept, so a character
            // goes to its main key rather than one that only some keyboards have (<LSGT>).
            const KeymapKey key{code, *modifiers};
            table_.keys_.emplace(syms[0], key);
            const std::uint32_t character = xkb_keysym_to_utf32(syms[0]);
            if (character > 0xFF) {
                table_.keys_.emplace(unicodeKeysymBase | character, key);
            }
        }
        const xkb_mod_mask_t held = maskWhileHeld(keycode);
        const unsigned gives =
            (shiftMask_ != 0 && (held & shiftMask_) == shiftMask_ ? levelShift : 0) |
            (levelThreeMask_ != 0 && (held & levelThreeMask_) == levelThreeMask_ ? levelThree : 0);
        if (gives != 0) {
            table_.modifiersOf_[code] = gives;
        }
    }

    xkb_keymap* keymap_;
    KeymapKeys& table_;
    xkb_mod_mask_t shiftMask_ = 0;
    xkb_mod_mask_t levelThreeMask_ = 0;
};

KeymapKeys::KeymapKeys(const KeyboardLayoutNames& names) {
    // The names are what the caller chose: libxkbcommon must not fill gaps from the
    // environment behind its back.
    const std::unique_ptr<xkb_context, ContextDeleter> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context) {
        throw std::runtime_error("libxkbcommon cannot start (XKB data not found)");
    }
    // libxkbcommon's own messages would go to standard error, several lines for one failure:
    // the first error becomes part of the one line that reports it.
    std::string firstError;
    xkb_context_set_user_data(context.get(), &firstError);
    xkb_context_set_log_fn(context.get(), keepFirstError);
    const xkb_rule_names rules{orNull(names.rules), orNull(names.model), orNull(names.layout),
                               orNull(names.variant), orNull(names.options)};
    const std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
        xkb_keymap_new_from_names(context.get(), &rules, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        throw std::runtime_error("the keyboard layout " + describe(names) + " does not compile" +
                                 (firstError.empty() ? "" : ": " + firstError));
    }
    KeymapReader(keymap.get(), *this).read();
    const char* name = xkb_keymap_layout_get_name(keymap.get(), 0);
    description_ = name != nullptr && *name != '\0' ? name : describe(names);
    whyMissing_ = "the keyboard layout " + description_ + " has no key for them";
}

KeymapKeys KeymapKeys::none(std::string why) {
    KeymapKeys table;
    table.description_ = "none";
    table.whyMissing_ = std::move(why);
    return table;
}

std::optional<KeymapKey> KeymapKeys::find(std::uint32_t keysym) const {
    const auto found = keys_.find(keysym);
    if (found == keys_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::uint16_t> KeymapKeys::modifierKey(unsigned modifier) const {
    return modifier == levelShift   ? shiftKey_
           : modifier == levelThree ? levelThreeKey_
                                    : std::nullopt;
}

unsigned KeymapKeys::modifiersOf(std::uint16_t code) const {
    const auto found = modifiersOf_.find(code);
    return found == modifiersOf_.end() ? 0 : found->second;
}

std::vector<std::uint16_t> KeymapKeys::codes() const {
    std::vector<std::uint16_t> codes;
    for (const auto& [keysym, key] : keys_) {
        codes.push_back(key.code);
    }
    for (const auto& modifier : {shiftKey_, levelThreeKey_}) {
        if (modifier) {
            codes.push_back(*modifier);
        }
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

}  // namespace glideon::platform
