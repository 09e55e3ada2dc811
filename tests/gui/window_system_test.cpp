/*
 * Table test of the function that picks Qt's platform list for a session: each row holds the
 * user's platform setting, the session type, the Wayland display and the expected list, where
 * nullopt means that none is proposed.
 */
#include "gui/platform/window_system.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace glideon::gui {
namespace {

TEST(WindowSystem, AWaylandSessionTriesNativeWaylandThenXWaylandUnlessTheUserChose) {
    // Null stands for an unset variable, kept apart from an empty one. The row with an empty
    // platform setting shows that empty counts as no choice.
    struct Case {
        const char* qtPlatform;
        const char* sessionType;
        const char* waylandDisplay;
        std::optional<std::string> platforms;
    };
    const std::vector<Case> cases{
        {nullptr, "wayland", "wayland-0", "wayland;xcb"},
        {nullptr, nullptr, "wayland-0", "wayland;xcb"},  // no session type: the socket tells
        {"", "wayland", "wayland-1", "wayland;xcb"},
        {"xcb", "wayland", "wayland-0", std::nullopt},  // the user's choice stands
        {"offscreen", nullptr, nullptr, std::nullopt},
        {nullptr, "x11", "wayland-0", std::nullopt},  // an X11 session with a nested compositor
        {nullptr, "wayland", nullptr, std::nullopt},  // no Wayland socket to reach
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& testCase : cases) {
        // Null is printed as "-", since streaming a null char pointer is undefined behaviour.
        EXPECT_EQ(qtPlatformsForSession(testCase.qtPlatform, testCase.sessionType,
                                        testCase.waylandDisplay),
                  testCase.platforms)
            << (testCase.qtPlatform ? testCase.qtPlatform : "-") << " "
            << (testCase.sessionType ? testCase.sessionType : "-") << " "
            << (testCase.waylandDisplay ? testCase.waylandDisplay : "-");
    }
}

}  // namespace
}  // namespace glideon::gui
