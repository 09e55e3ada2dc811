#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/linux/uinput/keyboard_layout_names.h"

namespace glideon::platform {

// The modifiers a key's level needs, as this back end presses them.
inline constexpr unsigned levelShift = 1U << 0;
inline constexpr unsigned levelThree = 1U << 1;  // AltGr

// The key that types a keysym: its evdev code and the level modifiers held around it.
struct KeymapKey {
    std::uint16_t code = 0;
    unsigned modifiers = 0;

    bool operator==(const KeymapKey&) const = default;
};

// Which key types each keysym in the first layout of an XKB keymap: the keysym -> key table
// that typing through a virtual keyboard needs, since the keyboard sends keys, not keysyms.
class KeymapKeys {
  public:
    // Compiles the keymap of `names` (empty names: libxkbcommon's defaults, never the
    // environment's). Throws std::runtime_error when it does not compile.
    explicit KeymapKeys(const KeyboardLayoutNames& names);
    // No keymap: every keysym is missing, for the reason `why`.
    static KeymapKeys none(std::string why);

    // The key and level modifiers for `keysym`, also for the Unicode keysym (0x01000000 | code
    // point) of a character the keymap carries under its named keysym; nothing when the layout
    // cannot type it.
    std::optional<KeymapKey> find(std::uint32_t keysym) const;
    // The key pressed for levelShift or levelThree.
    std::optional<std::uint16_t> modifierKey(unsigned modifier) const;
    // The level modifiers that holding `code` gives (the Shift_L a SendKeys "+" holds).
    unsigned modifiersOf(std::uint16_t code) const;
    // Every key code the table uses.
    std::vector<std::uint16_t> codes() const;
    // The layout's own name ("German"), or why there is none.
    const std::string& description() const { return description_; }
    // Why a keysym is missing, for the log.
    const std::string& whyMissing() const { return whyMissing_; }

  private:
    KeymapKeys() = default;

    std::map<std::uint32_t, KeymapKey> keys_;
    std::map<std::uint16_t, unsigned> modifiersOf_;
    std::optional<std::uint16_t> shiftKey_;
    std::optional<std::uint16_t> levelThreeKey_;
    std::string description_;
    std::string whyMissing_;

    friend class KeymapReader;
};

}  // namespace glideon::platform
