#include "core/platform/linux/input_back_end_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glideon::platform {
namespace {

TEST(InputBackEndChoice, TakesTheFirstAvailableBackEndOrSaysWhyThereIsNone) {
    struct Case {
        InputProbes probes;
        InputBackEnd backEnd;
        std::string logLine;
    };
    const std::vector<Case> cases{
        {{.x11 = {true, ":0"}}, InputBackEnd::x11, ""},
        {{.x11 = {false, "no X display: DISPLAY is not set"}},
         InputBackEnd::none,
         "Input: none available (no X display: DISPLAY is not set)"},
        {{.x11 = {false, "the X display :3 has no XTest extension"}},
         InputBackEnd::none,
         "Input: none available (the X display :3 has no XTest extension)"},
    };
    for (const auto& testCase : cases) {
        const InputChoice choice = chooseInputBackEnd(testCase.probes);
        EXPECT_EQ(choice.backEnd, testCase.backEnd) << testCase.probes.x11.detail;
        EXPECT_EQ(choice.logLine, testCase.logLine) << testCase.probes.x11.detail;
    }
}

}  // namespace
}  // namespace glideon::platform
