// The cursor back end chosen at start, on a real X server: the display that opens is taken,
// and without one the log says why and the display is looked for again at each use.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/platform/cursor.h"
#include "support/display_variable.h"
#include "support/log_capture.h"
#include "support/xvfb_display.h"

// Xlib's macros (None, Bool, Status) clash with other headers: it comes last.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace glideon {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The pointer as another client of the display sees it, once it stands at `expected` (or a
// generous bound has passed).
std::pair<int, int> waitForPointer(Display* display, std::pair<int, int> expected) {
    const auto read = [display] {
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX,
                      &windowY, &mask);
        return std::make_pair(x, y);
    };
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (read() != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    return read();
}

TEST(SystemCursorChoice, TakesTheXDisplayAndMovesByReadingThenSetting) {
    testing::XvfbDisplay xvfb;
    testing::DisplayVariable variable(xvfb.name().c_str());
    std::unique_ptr<Display, DisplayCloser> x(XOpenDisplay(xvfb.name().c_str()));
    ASSERT_NE(x, nullptr);
    XWarpPointer(x.get(), None, DefaultRootWindow(x.get()), 0, 0, 0, 0, 100, 100);
    XSync(x.get(), False);

    testing::LogCapture log;
    const auto cursor = platform::createSystemCursor();
    EXPECT_EQ(log.lines(), Lines{});

    cursor->moveBy(25, -40);
    EXPECT_EQ(waitForPointer(x.get(), {125, 60}), std::make_pair(125, 60));
    cursor->moveBy(INT64_C(1) << 32, 0);  // beyond 32 bits: dropped, not wrapped
    cursor->moveBy(1, 1);
    EXPECT_EQ(waitForPointer(x.get(), {126, 61}), std::make_pair(126, 61));
    EXPECT_EQ(log.lines(), Lines{});
}

TEST(SystemCursorChoice, WithoutADisplayItSaysWhyAndTakesOneThatOpensLater) {
    testing::XvfbDisplay xvfb;
    const std::string stopped = xvfb.name();
    xvfb.stop();
    struct Case {
        const char* display;
        std::string logLine;
    };
    for (const Case& testCase :
         {Case{nullptr, "Input: none available (no X display: DISPLAY is not set)"},
          Case{stopped.c_str(), "Input: none available (cannot open X display " + stopped + ")"}}) {
        testing::DisplayVariable variable(testCase.display);
        testing::LogCapture log;
        const auto cursor = platform::createSystemCursor();
        EXPECT_EQ(log.lines(), Lines{testCase.logLine});
        platform::CursorPoint point;
        EXPECT_THROW(cursor->getCursorPos(point), std::runtime_error) << testCase.logLine;
    }

    // A server that starts after the choice is used at the next call.
    testing::DisplayVariable variable(stopped.c_str());
    const auto cursor = platform::createSystemCursor();
    xvfb.restart();
    platform::CursorPoint point;
    EXPECT_TRUE(cursor->getCursorPos(point));
}

}  // namespace
}  // namespace glideon
