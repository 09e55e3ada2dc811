/*
 * Turns a virtual media key into a tap of an evdev key on a shared virtual keyboard. A press goes
 * from virtual key to keysym through requireMediaKeysym, then to an evdev code through the table
 * here. The list of codes a keyboard has to declare comes from the same table, so what is declared
 * and what is sent agree.
 */
#include "core/platform/linux/uinput/uinput_media_keys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace glideon::platform {
namespace {

// Each media key's XF86 keysym (as requireMediaKeysym gives it) with the evdev key that the evdev
// keymaps give that keysym.
constexpr std::array<std::pair<unsigned long, std::uint16_t>, 6> mediaKeys{{
    {XKB_KEY_XF86AudioPlay, KEY_PLAYPAUSE},
    {XKB_KEY_XF86AudioNext, KEY_NEXTSONG},
    {XKB_KEY_XF86AudioPrev, KEY_PREVIOUSSONG},
    {XKB_KEY_XF86AudioRaiseVolume, KEY_VOLUMEUP},
    {XKB_KEY_XF86AudioLowerVolume, KEY_VOLUMEDOWN},
    {XKB_KEY_XF86AudioMute, KEY_MUTE},
}};

std::uint16_t codeOf(unsigned long keysym) {
    for (const auto& [mediaKeysym, code] : mediaKeys) {
        if (mediaKeysym == keysym) {
            return code;
        }
    }
    // Reached when a keysym has no row in mediaKeys, so a new media key needs one there too.
    throw std::logic_error("no evdev key for media keysym " + std::to_string(keysym));
}

class UinputMediaKeys final : public MediaKeys {
  public:
    explicit UinputMediaKeys(std::shared_ptr<VirtualDevice> keyboard)
        : keyboard_(std::move(keyboard)) {}

    void press(std::uint8_t virtualKey) override {
        // Looked up before the first emit, so a key that cannot be mapped sends nothing.
        const std::uint16_t code = codeOf(requireMediaKeysym(virtualKey));
        keyboard_->emit(EV_KEY, code, 1);
        // Ends the press as a report of its own, so readers see the key go down before the next
        // report lets it up.
        keyboard_->emit(EV_SYN, SYN_REPORT, 0);
        keyboard_->emit(EV_KEY, code, 0);
        keyboard_->emit(EV_SYN, SYN_REPORT, 0);
    }

  private:
    std::shared_ptr<VirtualDevice> keyboard_;
};

}  // namespace

std::vector<std::uint16_t> mediaKeyCodes() {
    std::vector<std::uint16_t> codes;
    for (const unsigned long keysym : allMediaKeysyms()) {
        codes.push_back(codeOf(keysym));
    }
    return codes;
}

std::unique_ptr<MediaKeys> createUinputMediaKeys(std::shared_ptr<VirtualDevice> keyboard) {
    return std::make_unique<UinputMediaKeys>(std::move(keyboard));
}

}  // namespace glideon::platform
