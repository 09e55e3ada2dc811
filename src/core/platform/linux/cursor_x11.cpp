// The cursor on an X display: read with XQueryPointer, moved and clicked through XTest.
// Wheels are buttons on X11: 4 up, 5 down, 6 left, 7 right, one click per notch.
#include "core/platform/linux/cursor_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <array>
#include <memory>
#include <utility>

namespace glideon::platform {
namespace {

class X11Cursor final : public Cursor {
  public:
    explicit X11Cursor(std::shared_ptr<X11Display> display) : display_(std::move(display)) {}

    bool getCursorPos(CursorPoint& point) override {
        Display* display = connection();
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        const Bool onScreen = XQueryPointer(display, DefaultRootWindow(display), &root, &child,
                                            &rootX, &rootY, &windowX, &windowY, &mask);
        display_->check();
        if (onScreen == False) {
            return false;  // the pointer is on another screen
        }
        point = {rootX, rootY};
        return true;
    }

    void setCursorPos(std::int32_t x, std::int32_t y) override {
        Display* display = connection();
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        display_->flush();
    }

    void mouseEvent(std::uint32_t flags) override {
        Display* display = connection();
        const bool left = flags == mouseLeftDown || flags == mouseLeftUp;
        const bool press = flags == mouseLeftDown || flags == mouseRightDown;
        XTestFakeButtonEvent(display, physicalButton(display, left ? 1U : 3U), press ? True : False,
                             CurrentTime);
        display_->flush();
    }

    void scrollWheel(std::int32_t horizontal, std::int32_t vertical) override {
        Display* display = connection();
        clickWheel(display, vertical, 4U, 5U);
        clickWheel(display, horizontal, 6U, 7U);
        display_->flush();
    }

    std::int32_t wheelStep() const override { return wheelDelta; }

  private:
    // |amount| / wheelDelta clicks of `negative` or `positive`.
    static void clickWheel(Display* display, std::int32_t amount, unsigned int negative,
                           unsigned int positive) {
        const unsigned int button = physicalButton(display, amount < 0 ? negative : positive);
        const std::int64_t clicks =
            (amount < 0 ? -static_cast<std::int64_t>(amount) : amount) / wheelDelta;
        for (std::int64_t i = 0; i < clicks; ++i) {
            XTestFakeButtonEvent(display, button, True, CurrentTime);
            XTestFakeButtonEvent(display, button, False, CurrentTime);
        }
    }

    // The display of DISPLAY, looked for at the first use and opened again after a loss.
    Display* connection() {
        if (!display_) {
            display_ = X11Display::forEnvironment();
        }
        return display_->get();
    }

    // XTest presses physical buttons; a left-handed pointer mapping swaps what they mean.
    static unsigned int physicalButton(Display* display, unsigned int logical) {
        std::array<unsigned char, 256> map{};
        const int count = XGetPointerMapping(display, map.data(), static_cast<int>(map.size()));
        for (int i = 0; i < count; ++i) {
            if (map[static_cast<std::size_t>(i)] == logical) {
                return static_cast<unsigned int>(i + 1);
            }
        }
        return logical;
    }

    std::shared_ptr<X11Display> display_;
};

}  // namespace

std::unique_ptr<Cursor> createX11Cursor(std::shared_ptr<X11Display> display) {
    return std::make_unique<X11Cursor>(std::move(display));
}

}  // namespace glideon::platform
