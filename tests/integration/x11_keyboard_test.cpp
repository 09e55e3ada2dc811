// Keys pressed through XTest on a private Xvfb, as another X client reads them.
#include "core/platform/linux/x11_keyboard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/linux/x11_display.h"
#include "support/display_variable.h"
#include "support/log_capture.h"
#include "support/xvfb_display.h"
// Pulls in Xlib, whose macros clash with other headers: last.
#include "support/x11_key_recorder.h"

namespace glideon {
namespace {

using platform::X11Keyboard;
using testing::DisplayVariable;
using testing::RecordedKey;

std::vector<KeySym> keymap(Display* display) {
    return testing::readKeymap(display).keysyms;
}

class X11KeyboardTest : public ::testing::Test {
  protected:
    testing::XvfbDisplay xvfb_;
    DisplayVariable display_{xvfb_.name().c_str()};
    testing::X11KeyRecorder recorder_{xvfb_.name()};
    std::shared_ptr<X11Keyboard> keyboard_ = X11Keyboard::open();
};

TEST_F(X11KeyboardTest, TapsKeysymsWithTheShiftTheirLevelNeeds) {
    const std::vector<RecordedKey> expected{
        {XK_a},       {XK_A, true}, {XK_exclam, true}, {XK_Return},
        {XK_F5},      {XK_KP_Add},  {0x1004F60},  // 你, not in the keymap
        {0x101F600},                              // 😀, beyond the 16-bit plane
        {0x1008FF13},                             // XF86AudioRaiseVolume
        {0x1004F60},                              // bound once, typed twice
    };
    for (const auto& key : expected) {
        keyboard_->tapKeysym(key.keysym);
    }
    EXPECT_EQ(recorder_.keys(expected.size()), expected);
}

TEST_F(X11KeyboardTest, UsersOfOneDisplayShareItsSpareKeycodes) {
    // Typing and the media keys each open the keyboard: a spare keycode bound for one must not
    // be bound again for the other while the first still relies on it.
    const auto other = X11Keyboard::open();
    EXPECT_EQ(other.get(), keyboard_.get());
    keyboard_->tapKeysym(0x1004F60);  // 你
    other->tapKeysym(0x101F600);      // 😀
    keyboard_->tapKeysym(0x1004F60);
    EXPECT_EQ(recorder_.keys(3), (std::vector<RecordedKey>{{0x1004F60}, {0x101F600}, {0x1004F60}}));
}

TEST_F(X11KeyboardTest, HeldModifiersApplyToTheKeysTappedMeanwhile) {
    keyboard_->pressModifiers(X11Keyboard::control | X11Keyboard::alt);
    keyboard_->tapKeysym(XK_a, X11Keyboard::control | X11Keyboard::alt);
    keyboard_->releaseModifiers(X11Keyboard::control | X11Keyboard::alt);
    keyboard_->pressModifiers(X11Keyboard::shift);
    keyboard_->tapKeysym(XK_b, X11Keyboard::shift);
    keyboard_->tapKeysym(0x1004F60, X11Keyboard::shift);  // a bound keycode ignores Shift
    keyboard_->releaseModifiers(X11Keyboard::shift);
    keyboard_->tapKeysym(XK_c, 0);
    keyboard_->flush();
    const std::vector<RecordedKey> expected{
        {XK_a, false, true, true},
        {XK_B, true},
        {0x1004F60, true},
        {XK_c},
    };
    EXPECT_EQ(recorder_.keys(expected.size()), expected);
}

TEST_F(X11KeyboardTest, SpareKeycodesAreReusedInTurnAndRestoredAtTheEndOfABurst) {
    const auto before = keymap(recorder_.display());
    const std::size_t spare = keyboard_->spareKeycodeCount();
    ASSERT_GT(spare, 0U);
    // More distinct missing keysyms than spare keycodes, each read before the next is typed.
    std::vector<RecordedKey> typed;
    for (unsigned long i = 0; i < spare + 3; ++i) {
        keyboard_->tapKeysym(0x1004E00 + i);
        const auto keys = recorder_.keys(1);
        ASSERT_EQ(keys.size(), 1U) << i;
        typed.push_back(keys.front());
    }
    for (unsigned long i = 0; i < typed.size(); ++i) {
        EXPECT_EQ(typed[i], RecordedKey{0x1004E00 + i}) << i;
    }
    EXPECT_NE(keymap(recorder_.display()), before);
    keyboard_->endBurst();
    EXPECT_EQ(keymap(recorder_.display()), before);
    // The next burst binds again.
    keyboard_->tapKeysym(0x1004F60);
    EXPECT_EQ(recorder_.keys(1), std::vector<RecordedKey>{{0x1004F60}});
    keyboard_.reset();  // closing restores as well
    EXPECT_EQ(keymap(recorder_.display()), before);
}

TEST(X11DisplayErrors, ARefusedRequestFailsWithALogLineAndTheConnectionCarriesOn) {
    testing::XvfbDisplay xvfb;
    const DisplayVariable variable(xvfb.name().c_str());
    testing::LogCapture log;
    const auto display = platform::X11Display::forEnvironment();
    KeySym keysym = XK_a;
    // Keycode 3 lies below the smallest keycode any server has: the server refuses it.
    XChangeKeyboardMapping(display->get(), 3, 1, &keysym, 1);
    try {
        display->sync();
        ADD_FAILURE() << "the refused request went unnoticed";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("X_ChangeKeyboardMapping: BadValue"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Error in an X request: the X display " + xvfb.name() +
                                       " refused X_ChangeKeyboardMapping: BadValue "
                                       "(integer parameter out of range for "
                                       "operation)"});
    EXPECT_NO_THROW(display->sync()) << "an error fails only the request that caused it";
}

TEST(X11KeyboardOpen, FailsWithAClearReasonWithoutADisplay) {
    struct Case {
        const char* display;
        const char* reason;
    };
    for (const auto& [display, reason] : {
             Case{nullptr, "no X display: DISPLAY is not set"},
             Case{"", "no X display: DISPLAY is not set"},
             Case{":65000", "cannot open X display :65000"},
         }) {
        DisplayVariable variable(display);
        try {
            X11Keyboard::open();
            ADD_FAILURE() << "opened " << (display ? display : "(unset)");
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), reason);
        }
    }
}

}  // namespace
}  // namespace glideon
