// The cursor back end on the real user32 (Wine's, on the Xvfb display in CI).
#include <gtest/gtest.h>
#include <windows.h>

#include <boost/asio/io_context.hpp>

#include "core/platform/cursor.h"

namespace glideon {
namespace {

// GetAsyncKeyState sets the top bit while the button is down. The mask drops the lowest bit, which
// can still be set after a release.
bool buttonDown(int virtualKey) {
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

TEST(WindowsCursor, SetThenGetRoundTrips) {
    boost::asio::io_context context;
    const auto cursor = platform::createSystemCursor(context);
    for (const auto& [x, y] : {std::pair{100, 120}, std::pair{640, 480}, std::pair{0, 0}}) {
        cursor->setCursorPos(x, y);
        // Starts at a point that is not among those set, so a getCursorPos that returned true
        // without writing would fail, even for the pair 0, 0.
        platform::CursorPoint point{-1, -1};
        ASSERT_TRUE(cursor->getCursorPos(point));
        EXPECT_EQ(point.x, x);
        EXPECT_EQ(point.y, y);
    }
}

// mouse_event presses and releases: the system's button state follows.
TEST(WindowsCursor, MouseEventPressesAndReleasesButtons) {
    boost::asio::io_context context;
    const auto cursor = platform::createSystemCursor(context);
    cursor->setCursorPos(300, 300);
    // With the buttons swapped in the system settings, the left press is looked for under
    // VK_RBUTTON and the right one under VK_LBUTTON.
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const int left = swapped ? VK_RBUTTON : VK_LBUTTON;
    const int right = swapped ? VK_LBUTTON : VK_RBUTTON;

    cursor->mouseEvent(platform::mouseLeftDown);
    EXPECT_TRUE(buttonDown(left));
    cursor->mouseEvent(platform::mouseLeftUp);
    EXPECT_FALSE(buttonDown(left));

    cursor->mouseEvent(platform::mouseRightDown);
    EXPECT_TRUE(buttonDown(right));
    // The left button must stay up here, which catches a right press that was sent as a left one.
    EXPECT_FALSE(buttonDown(left));
    cursor->mouseEvent(platform::mouseRightUp);
    EXPECT_FALSE(buttonDown(right));
}

}  // namespace
}  // namespace glideon
