/*
 * Checks which Linux input back end is chosen, the log line that explains the choice, and which
 * probes were run to reach it. Fake probes record their names as they are called, so a needless or
 * misplaced probe fails the test even when the choice is right. A second test covers how a Wayland
 * session is recognised from two environment values.
 */
#include "core/platform/linux/input_back_end_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace glideon::platform {
namespace {

TEST(InputBackEndChoice, FollowsTheSessionTypeAndWhatEachProbeFinds) {
    // The text beside each flag is the probe's detail. For a failed probe it appears in the "none
    // available" line; on success only X11's is logged, as ":0" in "X11 (XTest) on :0".
    const BackEndProbe x11{true, ":0"};
    const BackEndProbe noX11{false, "no X display: DISPLAY is not set"};
    const BackEndProbe portal{true, "version 1"};
    const BackEndProbe noPortal{false, "no desktop portal on the session bus"};
    const BackEndProbe uinput{true, "/dev/uinput"};
    const BackEndProbe noUinput{false, "/dev/uinput is not writable"};
    // An empty answer means the chooser must not call that probe at all, which differs from a
    // probe that is called and reports failure.
    const std::nullopt_t notAsked = std::nullopt;
    struct Case {
        std::string forced;
        bool wayland;
        std::optional<BackEndProbe> x11;
        std::optional<BackEndProbe> portal;
        std::optional<BackEndProbe> uinput;
        InputBackEnd backEnd;
        std::string logLine;
    };
    // Without a forced name the search stops at the first back end that serves: with X11 failing
    // and the portal answering, uinput stays unasked. A forced name narrows the search to that one
    // probe, so a failed "portal" gives none instead of moving on to uinput, and an unknown name
    // runs no probe.
    const std::vector<Case> cases{
        // X11 session: X11 first, and nothing else is asked when it serves.
        {"", false, x11, notAsked, notAsked, InputBackEnd::x11, "Input: X11 (XTest) on :0"},
        {"", false, noX11, portal, notAsked, InputBackEnd::portal, "Input: RemoteDesktop portal"},
        {"", false, noX11, noPortal, uinput, InputBackEnd::uinput, "Input: uinput"},
        {"", false, noX11, noPortal, noUinput, InputBackEnd::none,
         "Input: none available (X11 (XTest): no X display: DISPLAY is not set; RemoteDesktop "
         "portal: no desktop portal on the session bus; uinput: /dev/uinput is not writable)"},
        // Wayland session: XWayland's display is never taken on its own.
        {"", true, notAsked, portal, notAsked, InputBackEnd::portal, "Input: RemoteDesktop portal"},
        {"", true, notAsked, noPortal, uinput, InputBackEnd::uinput, "Input: uinput"},
        {"", true, notAsked, noPortal, noUinput, InputBackEnd::none,
         "Input: none available (Wayland session, where X11 (XTest) reaches only XWayland "
         "windows; RemoteDesktop portal: no desktop portal on the session bus; uinput: "
         "/dev/uinput is not writable)"},
        // Forced: that one back end or none, whatever the session.
        {"x11", true, x11, notAsked, notAsked, InputBackEnd::x11, "Input: X11 (XTest) on :0"},
        {"uinput", false, notAsked, notAsked, uinput, InputBackEnd::uinput, "Input: uinput"},
        {"portal", false, notAsked, noPortal, notAsked, InputBackEnd::none,
         "Input: none available (GLIDEON_INPUT=portal; RemoteDesktop portal: no desktop portal "
         "on the session bus)"},
        {"wayland", true, notAsked, notAsked, notAsked, InputBackEnd::none,
         "Input: none (GLIDEON_INPUT=wayland is not x11, portal or uinput)"},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> asked;
        const auto probe = [&asked](const char* name, const std::optional<BackEndProbe>& answer) {
            // The inner lambda holds its own copy of the answer but only a reference to the asked
            // list, which must therefore outlive the probes.
            return [&asked, name, answer] {
                asked.emplace_back(name);
                // A probe that should have stayed silent still returns a usable answer, so the
                // test goes on and reports the mismatch below.
                return answer.value_or(BackEndProbe{false, "asked but must not be"});
            };
        };
        InputProbes probes;
        probes.forced = testCase.forced;
        probes.wayland = testCase.wayland;
        probes.x11 = probe("x11", testCase.x11);
        probes.portal = probe("portal", testCase.portal);
        probes.uinput = probe("uinput", testCase.uinput);
        const InputChoice choice = chooseInputBackEnd(probes);
        EXPECT_EQ(choice.backEnd, testCase.backEnd) << testCase.logLine;
        EXPECT_EQ(choice.logLine, testCase.logLine);
        std::vector<std::string> expected;
        // Listed in the order X11, portal, uinput, so the comparison checks the order of the calls
        // as well as which ones were made.
        for (const auto& [name, answer] :
             {std::pair{"x11", testCase.x11}, std::pair{"portal", testCase.portal},
              std::pair{"uinput", testCase.uinput}}) {
            if (answer) {
                expected.emplace_back(name);
            }
        }
        EXPECT_EQ(asked, expected) << testCase.logLine;
    }
}

// A session type that is set decides alone, so "x11" wins over a Wayland display. A null or empty
// type falls through to the display, and an empty display counts as none.
TEST(InputBackEndChoice, TellsAWaylandSessionByItsTypeFirstThenByItsDisplay) {
    EXPECT_TRUE(isWaylandSession("wayland", nullptr));
    EXPECT_FALSE(isWaylandSession("x11", "wayland-0"));
    EXPECT_FALSE(isWaylandSession("tty", nullptr));
    EXPECT_TRUE(isWaylandSession(nullptr, "wayland-0"));
    EXPECT_TRUE(isWaylandSession("", "wayland-0"));
    EXPECT_FALSE(isWaylandSession(nullptr, ""));
}

}  // namespace
}  // namespace glideon::platform
