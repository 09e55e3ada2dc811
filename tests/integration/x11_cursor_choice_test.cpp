// The cursor back end chosen at start, on a real X server: the display that opens is taken and
// named in the log, and without one the log says why and the display is looked for again at
// each use.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/cursor.h"
#include "support/display_variable.h"
#include "support/log_capture.h"
#include "support/scoped_environment_variable.h"
#include "support/xvfb_display.h"
// Pulls in Xlib, whose macros clash with other headers: last.
#include "support/x11_pointer.h"

namespace glideon {
namespace {

using testing::Point;
using testing::waitForPointer;
using Lines = std::vector<std::string>;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

TEST(SystemCursorChoice, TakesTheXDisplayAndMovesByReadingThenSetting) {
    testing::XvfbDisplay xvfb;
    testing::DisplayVariable variable(xvfb.name().c_str());
    std::unique_ptr<Display, DisplayCloser> x(XOpenDisplay(xvfb.name().c_str()));
    ASSERT_NE(x, nullptr);
    XWarpPointer(x.get(), None, DefaultRootWindow(x.get()), 0, 0, 0, 0, 100, 100);
    XSync(x.get(), False);

    testing::LogCapture log;
    boost::asio::io_context context;
    const auto cursor = platform::createSystemCursor(context);
    EXPECT_EQ(log.lines(), Lines{"Input: X11 (XTest) on " + xvfb.name()});

    cursor->moveBy(25, -40);
    EXPECT_EQ(waitForPointer(x.get(), {125, 60}), (Point{125, 60}));
    cursor->moveBy((INT64_C(1) << 32) + 500, 0);  // beyond 32 bits: dropped, not wrapped to +500
    cursor->moveBy(1, 1);
    EXPECT_EQ(waitForPointer(x.get(), {126, 61}), (Point{126, 61}));
    EXPECT_EQ(log.lines().size(), 1U);
}

TEST(SystemCursorChoice, WithoutADisplayItSaysWhyAndTakesOneThatOpensLater) {
    testing::XvfbDisplay xvfb;
    // Only X11 is looked at: what else this machine offers does not change the lines.
    testing::ScopedEnvironmentVariable onlyX11("GLIDEON_INPUT", "x11");
    const std::string stopped = xvfb.name();
    xvfb.stop();
    struct Case {
        const char* display;
        std::string logLine;
    };
    for (const Case& testCase :
         {Case{nullptr,
               "Input: none available (GLIDEON_INPUT=x11; X11 (XTest): no X display: DISPLAY "
               "is not set)"},
          Case{stopped.c_str(),
               "Input: none available (GLIDEON_INPUT=x11; X11 (XTest): cannot "
               "open X display " +
                   stopped + ")"}}) {
        testing::DisplayVariable variable(testCase.display);
        testing::LogCapture log;
        boost::asio::io_context context;
        const auto cursor = platform::createSystemCursor(context);
        EXPECT_EQ(log.lines(), Lines{testCase.logLine});
        platform::CursorPoint point;
        EXPECT_THROW(cursor->getCursorPos(point), std::runtime_error) << testCase.logLine;
    }

    // A server that starts after the choice is used at the next call.
    testing::DisplayVariable variable(stopped.c_str());
    boost::asio::io_context context;
    const auto cursor = platform::createSystemCursor(context);
    xvfb.restart();
    platform::CursorPoint point;
    EXPECT_TRUE(cursor->getCursorPos(point));
}

}  // namespace
}  // namespace glideon
