// The uinput back end against recording devices: what reaches the virtual mouse and keyboard,
// event by event, for the pointer, text in two layouts, SendKeys keys and the media keys.
#include "core/platform/linux/uinput/uinput_desktop_input.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/media_control.h"
#include "support/log_capture.h"
#include "support/recording_virtual_devices.h"

namespace glideon::platform {
namespace {

using Events = std::vector<std::string>;

// Takes `first` by value, so the result is built in that copy and the operands stay as they were.
// This lets the tables below chain expected sequences in the order they are sent.
Events operator+(Events first, const Events& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Ends a frame: the events before it, back to the previous one, count as simultaneous. Comparing
// it too checks how events are grouped, not just their order.
const std::string syn = "SYN_REPORT 0";

// A key pressed and released with nothing around it.
Events tap(const std::string& key) {
    return {key + " 1", syn, key + " 0", syn};
}

// A key typed with the level modifiers it needs pressed around it.
Events tapWith(const std::string& modifier, const std::string& key) {
    // The modifier shares the key's frames, unlike in `holding`, where it has frames of its own.
    // It goes down before the key and up after it, so the key is never down without its level.
    return {modifier + " 1", key + " 1", syn, key + " 0", modifier + " 0", syn};
}

// A modifier the SendKeys string holds, around `inside`.
Events holding(const std::string& modifier, const Events& inside) {
    // With an empty `inside` this is a modifier pressed and released around nothing, which the
    // tests of skipped characters and failed writes expect.
    return Events{modifier + " 1", syn} + inside + Events{modifier + " 0", syn};
}

// Only the layout and its source are set. The source is wording for the log: it turns up at the
// end of the fallback message in the last test.
KeyboardLayoutNames layout(std::string name) {
    KeyboardLayoutNames names;
    names.layout = std::move(name);
    names.source = "the test";
    return names;
}

// GoogleTest builds a new fixture for each test, so the loop, recorded events, injected failures
// and captured log never carry over from one test to the next.
class UinputDesktopInputTest : public ::testing::Test {
  protected:
    // The devices are made within this call, so a failure to inject into their creation must be
    // set on `devices` beforehand. The device name is a prefix, to which the back end adds "
    // virtual mouse" and " virtual keyboard".
    std::shared_ptr<DesktopInput> make(const std::string& layoutName = "us") {
        UinputOptions options;
        options.deviceName = "Glideon test";
        options.layout = layout(layoutName);
        return createUinputDesktopInput(context, devices, options);
    }

    // Types `keys` and runs the loop until the request has ended; its failure, if any.
    std::exception_ptr type(KeyTypist& typist, const std::string& keys) {
        // The callback holds references to these two locals, so the request has to end before this
        // function returns.
        bool ended = false;
        std::exception_ptr failure;
        typist.typeKeys(keys, [&](std::exception_ptr error) {
            ended = true;
            failure = error;
        });
        // An io_context that has run out of work stays stopped, and `run_one` would then return 0
        // at once. Tests that type several requests on the same loop need the restart.
        context.restart();
        // `run_one` returns 0 when no work is left, so a request that is dropped without calling
        // back fails the check below instead of being waited for. If the callback has already run,
        // the loop is not entered.
        while (!ended && context.run_one() > 0) {
        }
        EXPECT_TRUE(ended) << keys;
        return failure;
    }

    boost::asio::io_context context;
    testing::RecordingVirtualDevices devices;
    testing::LogCapture log;
};

TEST_F(UinputDesktopInputTest, ThePointerMovesAndClicksByRelativeEvents) {
    const auto input = make();
    const auto cursor = input->createCursor();
    CursorPoint point;
    // A relative device knows only its movements, so there is no position to give and `point` is
    // not looked at.
    EXPECT_FALSE(cursor->getCursorPos(point));
    EXPECT_EQ(cursor->wheelStep(), 1);
    struct Case {
        std::string name;
        std::function<void(Cursor&)> act;
        Events expected;
    };
    // 2^31 is 2147483648, one more than a signed 32-bit event value can hold, while its negative
    // just fits. The two cases that use it stand on either side of that limit.
    const std::int64_t beyond32Bits = std::int64_t{1} << 31;
    // An axis that does not move gets no event, and an empty expectation means that not even a
    // SYN_REPORT is sent.
    const std::vector<Case> cases{
        {"move", [](Cursor& c) { c.moveBy(5, -3); }, {"REL_X 5", "REL_Y -3", syn}},
        {"move on one axis", [](Cursor& c) { c.moveBy(0, 7); }, {"REL_Y 7", syn}},
        {"no move", [](Cursor& c) { c.moveBy(0, 0); }, {}},
        {"a move beyond 32 bits is dropped whole",
         [=](Cursor& c) { c.moveBy(beyond32Bits, 1); },
         {}},
        {"the largest move there is",
         [=](Cursor& c) { c.moveBy(-beyond32Bits, beyond32Bits - 1); },
         {"REL_X -2147483648", "REL_Y 2147483647", syn}},
        {"setting the position does nothing", [](Cursor& c) { c.setCursorPos(10, 10); }, {}},
        {"click",
         [](Cursor& c) {
             c.mouseEvent(mouseLeftDown);
             c.mouseEvent(mouseLeftUp);
         },
         {"BTN_LEFT 1", syn, "BTN_LEFT 0", syn}},
        {"right click",
         [](Cursor& c) {
             c.mouseEvent(mouseRightDown);
             c.mouseEvent(mouseRightUp);
         },
         {"BTN_RIGHT 1", syn, "BTN_RIGHT 0", syn}},
    };
    for (const auto& testCase : cases) {
        devices.clear();
        testCase.act(*cursor);
        EXPECT_EQ(devices.events("mouse"), testCase.expected) << testCase.name;
    }
    devices.clear();
    // An unsupported flag is refused before anything is written, so the mouse sees no stray frame.
    EXPECT_THROW(cursor->mouseEvent(0x0020), std::invalid_argument);
    EXPECT_EQ(devices.events("mouse"), Events{});
}

// Cursor amounts are 120 per notch, positive down and right; REL_WHEEL counts up.
TEST_F(UinputDesktopInputTest, TheWheelsSendEveryFractionAndWholeNotchesOnceTheyAddUp) {
    const auto input = make();
    struct Case {
        std::string name;
        std::vector<std::pair<std::int32_t, std::int32_t>> scrolls;  // horizontal, vertical
        Events expected;
    };
    // Within a frame the vertical wheel comes first, and the whole notch before its
    // high-resolution event. For 90, 90, 60 the sum is 90 (no notch), then 180 (one notch, 60
    // kept), then 120 (the second). Turning back drops the 60 kept, or -120 would leave only -60
    // and no notch. The smallest 32-bit value has no positive counterpart, so that scroll is
    // dropped along with its horizontal part. The largest gives 2147483647 / 120 = 17895697 whole
    // notches.
    const std::vector<Case> cases{
        {"one notch down", {{0, 120}}, {"REL_WHEEL -1", "REL_WHEEL_HI_RES -120", syn}},
        {"two notches up", {{0, -240}}, {"REL_WHEEL 2", "REL_WHEEL_HI_RES 240", syn}},
        {"a notch right, a notch left",
         {{120, 0}, {-120, 0}},
         {"REL_HWHEEL 1", "REL_HWHEEL_HI_RES 120", syn, "REL_HWHEEL -1", "REL_HWHEEL_HI_RES -120",
          syn}},
        {"quarter notches make a notch at the fourth",
         {{0, 30}, {0, 30}, {0, 30}, {0, 30}},
         {"REL_WHEEL_HI_RES -30", syn, "REL_WHEEL_HI_RES -30", syn, "REL_WHEEL_HI_RES -30", syn,
          "REL_WHEEL -1", "REL_WHEEL_HI_RES -30", syn}},
        {"three quarters twice, then a half: two notches",
         {{90, 0}, {90, 0}, {60, 0}},
         {"REL_HWHEEL_HI_RES 90", syn, "REL_HWHEEL 1", "REL_HWHEEL_HI_RES 90", syn, "REL_HWHEEL 1",
          "REL_HWHEEL_HI_RES 60", syn}},
        {"turning back starts the count afresh",
         {{0, 60}, {0, -120}},
         {"REL_WHEEL_HI_RES -60", syn, "REL_WHEEL 1", "REL_WHEEL_HI_RES 120", syn}},
        {"both wheels in one frame",
         {{-120, 120}},
         {"REL_WHEEL -1", "REL_WHEEL_HI_RES -120", "REL_HWHEEL -1", "REL_HWHEEL_HI_RES -120", syn}},
        {"nothing to turn", {{0, 0}}, {}},
        {"upwards beyond 32 bits is dropped whole",
         {{120, std::numeric_limits<std::int32_t>::min()}},
         {}},
        {"the largest turn there is",
         {{0, std::numeric_limits<std::int32_t>::max()}},
         {"REL_WHEEL -17895697", "REL_WHEEL_HI_RES -2147483647", syn}},
    };
    for (const auto& testCase : cases) {
        const auto cursor = input->createCursor();  // each case from whole notches
        devices.clear();
        // All scrolls of a case go to the same cursor without clearing in between, since the
        // fraction left by one counts towards the next.
        for (const auto& [horizontal, vertical] : testCase.scrolls) {
            cursor->scrollWheel(horizontal, vertical);
        }
        EXPECT_EQ(devices.events("mouse"), testCase.expected) << testCase.name;
    }
}

TEST_F(UinputDesktopInputTest, TextAndKeysAreTypedThroughTheLayoutsKeys) {
    const std::string shift = "KEY_LEFTSHIFT";
    const std::string altGr = "KEY_RIGHTALT";
    struct Case {
        std::string layout;
        std::string keys;
        Events expected;
    };
    // Key names stand for positions on a US keyboard, so the German z is KEY_Y and y is KEY_Z. A
    // level modifier is pressed per character, as in "B!", unless SendKeys already holds it; AltGr
    // for "+@" is added inside the held Shift. In "^+{ESC}" Shift goes down before Ctrl although ^
    // is written first, and they are released in that same order, not in reverse.
    const std::vector<Case> cases{
        {"us", "a1 ", tap("KEY_A") + tap("KEY_1") + tap("KEY_SPACE")},
        {"us", "B!", tapWith(shift, "KEY_B") + tapWith(shift, "KEY_1")},
        // The SendKeys Shift is held once: the level needs no second press, and it stays
        // down between the keys.
        {"us", "+(b!)", holding(shift, tap("KEY_B") + tap("KEY_1"))},
        {"de", "zy@€",
         tap("KEY_Y") + tap("KEY_Z") + tapWith(altGr, "KEY_Q") + tapWith(altGr, "KEY_E")},
        {"de", "+@", holding(shift, tapWith(altGr, "KEY_Q"))},
        {"us", "{ENTER}{BACKSPACE 2}\t",
         tap("KEY_ENTER") + tap("KEY_BACKSPACE") + tap("KEY_BACKSPACE") + tap("KEY_TAB")},
        {"us", "^c", holding("KEY_LEFTCTRL", tap("KEY_C"))},
        {"us", "%{F4}", holding("KEY_LEFTALT", tap("KEY_F4"))},
        {"us", "^+{ESC}",
         Events{shift + " 1", syn, "KEY_LEFTCTRL 1", syn} + tap("KEY_ESC") +
             Events{shift + " 0", syn, "KEY_LEFTCTRL 0", syn}},
        // The evdev keymaps have a Euro key.
        {"us", "€", tap("KEY_EURO")},
    };
    for (const auto& testCase : cases) {
        // Each case makes its own pair of devices, so the recorder is replaced as a whole, and
        // before `make` so that the new devices are recorded in it.
        devices = {};
        // The input is a temporary that the test lets go of here; the typist has to work without
        // the test holding on to it.
        const auto typist = make(testCase.layout)->createKeyTypist();
        EXPECT_EQ(type(*typist, testCase.keys), nullptr) << testCase.keys;
        EXPECT_EQ(devices.events("keyboard"), testCase.expected)
            << testCase.layout << ": " << testCase.keys;
    }
}

TEST_F(UinputDesktopInputTest, WhatTheLayoutCannotTypeIsSkippedWithOneLinePerRequest) {
    const auto typist = make("us")->createKeyTypist();
    // Drops whatever was logged while the devices and layout were set up, so that the exact
    // comparison below sees typing lines alone.
    log.clear();
    EXPECT_EQ(type(*typist, "a☺bж"), nullptr);
    EXPECT_EQ(devices.events("keyboard"), tap("KEY_A") + tap("KEY_B"));
    EXPECT_EQ(type(*typist, "+☺"), nullptr);  // the Shift held for it still goes back up
    EXPECT_EQ(type(*typist, "ok"), nullptr);
    // Three requests leave two lines: the first counts both its characters in one line, the second
    // uses the singular, and "ok" logs nothing.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "Typing: skipped 2 characters: the keyboard layout English (US) has no key "
                  "for them",
                  "Typing: skipped 1 character: the keyboard layout English (US) has no key for "
                  "them"}));
    // The events were not cleared between requests, so this is the sequence of all three.
    EXPECT_EQ(
        devices.events("keyboard"),
        tap("KEY_A") + tap("KEY_B") + holding("KEY_LEFTSHIFT", {}) + tap("KEY_O") + tap("KEY_K"));
}

TEST_F(UinputDesktopInputTest, MediaKeysAreTheirEvdevKeys) {
    const auto keys = make()->createMediaKeys();
    const std::vector<std::pair<std::uint8_t, std::string>> cases{
        {virtualKeyPlayPause, "KEY_PLAYPAUSE"},        {virtualKeyNextTrack, "KEY_NEXTSONG"},
        {virtualKeyPreviousTrack, "KEY_PREVIOUSSONG"}, {virtualKeyVolumeUp, "KEY_VOLUMEUP"},
        {virtualKeyVolumeDown, "KEY_VOLUMEDOWN"},      {virtualKeyVolumeMute, "KEY_MUTE"},
    };
    for (const auto& [virtualKey, key] : cases) {
        devices.clear();
        keys->press(virtualKey);
        EXPECT_EQ(devices.events("keyboard"), tap(key)) << key;
    }
    devices.clear();
    // 0x41 is the virtual key of the letter A: a real key, but not a media key, so it is refused
    // and nothing is sent.
    EXPECT_THROW(keys->press(0x41), std::invalid_argument);
    EXPECT_EQ(devices.events("keyboard"), Events{});
}

TEST_F(UinputDesktopInputTest, TheKeyboardIsAFullKeyboardWithoutButtons) {
    // The returned input is not needed: the specs are recorded as the devices are made and can be
    // read afterwards.
    make("de");
    const auto& keys = devices.spec("keyboard").keys;
    EXPECT_EQ(devices.spec("keyboard").name, "Glideon test virtual keyboard");
    EXPECT_TRUE(devices.spec("keyboard").relativeAxes.empty());
    // Checks every number from 1 to 248 without a gap, so the keyboard offers more keys than the
    // layout alone would call for.
    for (std::uint16_t code = KEY_ESC; code <= KEY_MICMUTE; ++code) {
        EXPECT_NE(std::find(keys.begin(), keys.end(), code), keys.end()) << code;
    }
    // The codes from BTN_MISC (0x100) to just below KEY_OK (0x160) are buttons. Keys resume at
    // KEY_OK, so higher codes are allowed.
    for (const std::uint16_t code : keys) {
        EXPECT_FALSE(code >= BTN_MISC && code < KEY_OK) << code;
    }
    EXPECT_EQ(devices.spec("mouse").name, "Glideon test virtual mouse");
}

TEST_F(UinputDesktopInputTest, ADeviceThatCannotBeMadeFailsEachUseWithTheReason) {
    // Has to come before `make`, which creates the devices.
    devices.failCreate = "/dev/uinput: Permission denied";
    const auto input = make();
    // One line for the mouse and one for the keyboard. `make` itself does not throw; the error is
    // kept for each later use.
    EXPECT_EQ(log.count("Input: uinput: /dev/uinput: Permission denied"), 2);
    const auto cursor = input->createCursor();
    EXPECT_THROW(cursor->moveBy(1, 1), std::runtime_error);
    EXPECT_THROW(input->createMediaKeys()->press(virtualKeyPlayPause), std::runtime_error);
    // Typing reports the failure through its callback, whereas the cursor and the media keys
    // throw.
    const auto failure = type(*input->createKeyTypist(), "a");
    // Must be an ASSERT, since rethrowing a null exception_ptr is undefined.
    ASSERT_NE(failure, nullptr);
    try {
        std::rethrow_exception(failure);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "/dev/uinput: Permission denied");
    }
}

TEST_F(UinputDesktopInputTest, AFailedWriteEndsTheRequestWithTheModifiersReleased) {
    const auto typist = make()->createKeyTypist();
    // The ^ covers only the a, so Ctrl is already down when KEY_A fails. The expected events show
    // Ctrl released, no KEY_A, and the b after it not typed.
    devices.failCode = KEY_A;
    EXPECT_NE(type(*typist, "^ab"), nullptr);
    EXPECT_EQ(devices.events("keyboard"), holding("KEY_LEFTCTRL", {}));
    // Without the reset and the clear, the next request would still meet the injected failure and
    // be compared with the old Ctrl events too.
    devices.failCode.reset();
    devices.clear();
    EXPECT_EQ(type(*typist, "b"), nullptr);  // the next request starts from nothing held
    EXPECT_EQ(devices.events("keyboard"), tap("KEY_B"));
}

TEST_F(UinputDesktopInputTest, ALayoutThatDoesNotCompileFallsBackToTheDefault) {
    const auto typist = make("no-such-layout")->createKeyTypist();
    // Stops the test here if nothing was logged, as `front()` on an empty list is undefined.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().front(),
              "Input: uinput: the keyboard layout no-such-layout does not compile: Couldn't find "
              "file \"symbols/no-such-layout\" in include paths; typing with libxkbcommon's "
              "default layout instead of the one from the test");
    // The typist stays usable after the fallback. The check relies on the default layout having a
    // on KEY_A, as the US one does.
    EXPECT_EQ(type(*typist, "a"), nullptr);
    EXPECT_EQ(devices.events("keyboard"), tap("KEY_A"));
}

}  // namespace
}  // namespace glideon::platform
