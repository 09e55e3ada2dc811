#include "core/platform/linux/uinput/uinput_cursor.h"

#include <linux/input-event-codes.h>

#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace glideon::platform {
namespace {

std::optional<std::int32_t> toInt32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// One wheel: the high-resolution axis takes every amount as it is (120 per notch, the
// Cursor's own units), the classic axis whole notches once the amounts add up to them, as a
// high-resolution mouse does for programs that read only the classic one.
class Wheel {
  public:
    Wheel(std::uint16_t notchAxis, std::uint16_t highResolutionAxis)
        : notchAxis_(notchAxis), highResolutionAxis_(highResolutionAxis) {}

    void turn(VirtualDevice& device, std::int32_t amount) {
        if (amount == 0) {
            return;
        }
        // A turn the other way starts afresh, so that it gets its notch as soon as it is whole.
        if ((rest_ < 0 && amount > 0) || (rest_ > 0 && amount < 0)) {
            rest_ = 0;
        }
        // |rest_| < wheelDelta, so neither the sum nor the notches can overflow.
        rest_ += amount;
        const std::int64_t notches = rest_ / wheelDelta;
        rest_ -= notches * wheelDelta;
        if (notches != 0) {
            device.emit(EV_REL, notchAxis_, static_cast<std::int32_t>(notches));
        }
        device.emit(EV_REL, highResolutionAxis_, amount);
    }

  private:
    std::uint16_t notchAxis_;
    std::uint16_t highResolutionAxis_;
    std::int64_t rest_ = 0;
};

class UinputCursor final : public Cursor {
  public:
    explicit UinputCursor(std::shared_ptr<VirtualDevice> mouse) : mouse_(std::move(mouse)) {}

    bool getCursorPos(CursorPoint&) override { return false; }
    // A mouse has no position to set; the desktop keeps the pointer's.
    void setCursorPos(std::int32_t, std::int32_t) override {}

    void moveBy(std::int64_t dx, std::int64_t dy) override {
        const auto x = toInt32(dx);
        const auto y = toInt32(dy);
        if (!x || !y || (*x == 0 && *y == 0)) {
            return;
        }
        if (*x != 0) {
            mouse_->emit(EV_REL, REL_X, *x);
        }
        if (*y != 0) {
            mouse_->emit(EV_REL, REL_Y, *y);
        }
        mouse_->emit(EV_SYN, SYN_REPORT, 0);
    }

    void mouseEvent(std::uint32_t flags) override {
        std::uint16_t button = 0;
        bool pressed = false;
        switch (flags) {
            case mouseLeftDown:
            case mouseLeftUp:
                button = BTN_LEFT;
                pressed = flags == mouseLeftDown;
                break;
            case mouseRightDown:
            case mouseRightUp:
                button = BTN_RIGHT;
                pressed = flags == mouseRightDown;
                break;
            default:
                std::array<char, 16> text{};
                std::snprintf(text.data(), text.size(), "0x%X", flags);
                throw std::invalid_argument("not a mouse button event: " +
                                            std::string(text.data()));
        }
        mouse_->emit(EV_KEY, button, pressed ? 1 : 0);
        mouse_->emit(EV_SYN, SYN_REPORT, 0);
    }

    void scrollWheel(std::int32_t horizontal, std::int32_t vertical) override {
        // REL_WHEEL counts up where the Cursor's vertical counts down; a turn whose upward
        // amount does not fit 32 bits (INT32_MIN) is dropped whole.
        const auto up = toInt32(-static_cast<std::int64_t>(vertical));
        if (!up || (*up == 0 && horizontal == 0)) {
            return;
        }
        vertical_.turn(*mouse_, *up);
        horizontal_.turn(*mouse_, horizontal);
        mouse_->emit(EV_SYN, SYN_REPORT, 0);
    }

    // The high-resolution wheels take any fraction of a notch.
    std::int32_t wheelStep() const override { return 1; }

  private:
    std::shared_ptr<VirtualDevice> mouse_;
    Wheel vertical_{REL_WHEEL, REL_WHEEL_HI_RES};
    Wheel horizontal_{REL_HWHEEL, REL_HWHEEL_HI_RES};
};

}  // namespace

VirtualDeviceSpec uinputMouseSpec(std::string name) {
    return {std::move(name),
            {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE},
            {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}};
}

std::unique_ptr<Cursor> createUinputCursor(std::shared_ptr<VirtualDevice> mouse) {
    return std::make_unique<UinputCursor>(std::move(mouse));
}

}  // namespace glideon::platform
