// The real executable on a real X server: keyboard frames sent over a real WebSocket type
// keys that another X client receives, with the modifiers they need.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/platform/key_typist.h"
#include "core/platform/linux/x11_keyboard.h"
#include "support/beast_client.h"
#include "support/display_variable.h"
#include "support/headless_glideon.h"
#include "support/process_run.h"
#include "support/xvfb_display.h"
// Xlib's macros (None, Bool, Status) clash with other headers: they come last.
// clang-format off
#include "support/x11_key_recorder.h"
#include <X11/XKBlib.h>
// clang-format on

namespace glideon {
namespace {

using namespace std::chrono_literals;
using testing::RecordedKey;
using Keys = std::vector<RecordedKey>;

Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string textFrame(const std::string& text) {
    return R"({"type":"text_input","data":{"text":")" + text + R"("}})";
}

std::string keyFrame(const std::string& key) {
    return R"({"type":"key_press","data":{"key":")" + key + R"("}})";
}

// `count` distinct CJK ideographs from U+4E00 on, in UTF-8, none of them in any keymap.
std::string ideographs(unsigned count, Keys& keys) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned codePoint = 0x4E00 + i;
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
        keys.push_back({0x1000000UL | codePoint});
    }
    return text;
}

// Whether any key of the display is down.
bool anyKeyDown(Display* display) {
    std::array<char, 32> down{};
    XQueryKeymap(display, down.data());
    return std::any_of(down.begin(), down.end(), [](char bits) { return bits != 0; });
}

class X11Typing : public ::testing::Test {
  protected:
    void SetUp() override {
        glideon_ = testing::startHeadlessGlideon(GLIDEON_BIN, xvfb_.name());
        phone_ = std::make_unique<testing::WebSocketClient>(8080);
        phone_->handshake("/?key=" + glideon_.key);
    }

    void TearDown() override {
        if (phone_) {
            phone_->close();
        }
        if (glideon_.process) {
            glideon_.process->signal(SIGTERM);
            EXPECT_EQ(glideon_.process->wait(), 0);
        }
    }

    // The keys of ASCII text: Shift exactly where the keymap has the character only shifted.
    Keys asTyped(std::string_view text) const {
        Keys keys;
        for (const char c : text) {
            const auto keysym = static_cast<unsigned long>(static_cast<unsigned char>(c));
            keys.push_back({keysym, recorder_.needsShift(keysym)});
        }
        return keys;
    }

    testing::XvfbDisplay xvfb_;
    testing::X11KeyRecorder recorder_{xvfb_.name()};
    testing::HeadlessGlideon glideon_;
    std::unique_ptr<testing::WebSocketClient> phone_;
};

TEST_F(X11Typing, FramesTypeTheirKeysInOrder) {
    struct Case {
        std::string frame;
        Keys keys;
    };
    const std::vector<Case> cases{
        {textFrame("Hello, World!"), asTyped("Hello, World!")},
        {textFrame("a+b=(c)"), asTyped("a+b=(c)")},
        {textFrame("{braces} [x] ~%^"), asTyped("{braces} [x] ~%^")},
        {textFrame("你好"), {{0x1004F60}, {0x100597D}}},
        {textFrame("😀"), {{0x101F600}}},
        {textFrame("line\\nnext"), asTyped("line") + Keys{{XK_Return}} + asTyped("next")},
        {keyFrame("{BACKSPACE 3}"), {{XK_BackSpace}, {XK_BackSpace}, {XK_BackSpace}}},
        {keyFrame("^a"), {{XK_a, false, true}}},
        {keyFrame("Enter"), {{XK_Return}}},
        {keyFrame("ArrowLeft"), {{XK_Left}}},
        {keyFrame("enter"), asTyped("enter")},
        {keyFrame("+{F5}"), {{XK_F5, true}}},
        {R"({"type":"clear_input","data":{}})", {{XK_a, false, true}, {XK_Delete}}},
    };
    // Sent back to back: the service keeps their order while earlier ones still type.
    Keys expected;
    for (const auto& testCase : cases) {
        phone_->sendText(testCase.frame);
        expected = expected + testCase.keys;
    }
    EXPECT_EQ(recorder_.keys(expected.size(), 10s), expected);
    EXPECT_EQ(recorder_.keysWithin(300ms), Keys{}) << "more keys than sent";
}

TEST_F(X11Typing, EndingMidTypingLeavesNoKeyDownAndTheKeymapAsItWas) {
    const testing::Keymap before = testing::readKeymap(recorder_.display());
    // Long modifier groups with characters bound to spare keycodes in between.
    Keys ignored;
    const std::string frame =
        keyFrame("+(" + std::string(400, 'a') + ")" + ideographs(40, ignored) + "^(" +
                 std::string(400, 'b') + ")");
    for (int i = 0; i < 20; ++i) {
        phone_->sendText(frame);
    }
    // Typing has begun once something of it reaches the recorder (read nothing: it would
    // wait for the end).
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (XPending(recorder_.display()) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(XPending(recorder_.display()), 0);
    glideon_.process->signal(SIGTERM);
    EXPECT_EQ(glideon_.process->wait(), 0);
    glideon_.process.reset();
    phone_.reset();
    EXPECT_FALSE(anyKeyDown(recorder_.display()));
    EXPECT_EQ(testing::readKeymap(recorder_.display()).keysyms, before.keysyms);
}

TEST_F(X11Typing, ARejectedStringTypesNothingAndLaterOnesStillWork) {
    for (const std::string key : {"{NOPE}", "{", "ab{ENTER", "(x", "++a", "x}"}) {
        phone_->sendText(keyFrame(key));
    }
    phone_->sendText(R"({"type":"text_input","data":{"text":"\u0001"}})");
    // Close to the 1 MiB frame limit, with its error at the very end.
    phone_->sendText(keyFrame(std::string(1000000, 'a') + "{"));
    phone_->sendText(textFrame("o"));
    EXPECT_EQ(recorder_.keys(1), asTyped("o"));
    // Another phone is served as before.
    testing::WebSocketClient other(8080);
    other.handshake("/?key=" + glideon_.key);
    other.sendText(textFrame("k"));
    EXPECT_EQ(recorder_.keys(1), asTyped("k"));
    EXPECT_EQ(recorder_.keysWithin(300ms), Keys{});
    other.close();
}

TEST_F(X11Typing, AnEndlessRepeatIsRefusedAndTheNextMessageIsTypedAtOnce) {
    phone_->sendText(keyFrame("{a 2000000000}"));
    phone_->sendText(keyFrame("{BACKSPACE 2147483647}"));
    phone_->sendText(textFrame("o"));
    EXPECT_EQ(recorder_.keys(1), asTyped("o"));
    EXPECT_EQ(recorder_.keysWithin(300ms), Keys{});
}

TEST_F(X11Typing, ATextThatCannotBeTypedLeavesTheTextsWaitingBesideIt) {
    const std::string first(3000, 'x');  // still typing while the next ones arrive
    for (const std::string& text : {first, std::string("\\u0000"), std::string("o"),
                                    std::string("\\u0007"), std::string("k")}) {
        phone_->sendText(textFrame(text));
    }
    EXPECT_EQ(recorder_.keys(first.size() + 2, 20s), asTyped(first + "ok"));
    EXPECT_EQ(recorder_.keysWithin(300ms), Keys{});
}

TEST(X11KeyTypist, ALongTextLeavesTheLoopFreeForOtherWork) {
    testing::XvfbDisplay xvfb;
    const testing::DisplayVariable display(xvfb.name().c_str());
    testing::X11KeyRecorder recorder(xvfb.name());
    boost::asio::io_context context;
    const auto typist = platform::createSystemKeyTypist(context);
    std::vector<std::string> events;
    typist->typeKeys(std::string(3000, 'x'), [&](std::exception_ptr failure) {
        events.emplace_back(failure ? "failed" : "typed");
    });
    // Work another client would have queued meanwhile runs long before the text is typed.
    boost::asio::post(context,
                      [&] { boost::asio::post(context, [&] { events.emplace_back("other"); }); });
    context.run();
    EXPECT_EQ(recorder.keys(3000).size(), 3000U);
    EXPECT_EQ(events, (std::vector<std::string>{"other", "typed"}));
}

// A typist on a private Xvfb whose loop runs beside the test, so that the recorder reads keys
// while they are typed, as an application would.
class X11KeyTypistOnXvfb : public ::testing::Test {
  protected:
    // Types `keys` and waits until the typist is done with them.
    void type(const std::string& keys) {
        typist_->typeKeys(keys, {});
        context_.restart();
        std::thread loop([this] { context_.run(); });
        loop.join();
    }

    testing::XvfbDisplay xvfb_;
    testing::DisplayVariable display_{xvfb_.name().c_str()};
    testing::X11KeyRecorder recorder_{xvfb_.name()};
    boost::asio::io_context context_;
    std::shared_ptr<platform::KeyTypist> typist_ = platform::createSystemKeyTypist(context_);
};

TEST_F(X11KeyTypistOnXvfb, AKeyBetweenSlicesOfAModifierGroupGetsNoModifier) {
    // Longer than one slice of typing: the loop serves other work in between.
    typist_->typeKeys("+(" + std::string(200, 'a') + ")", {});
    const auto keyboard = platform::X11Keyboard::open();
    boost::asio::post(context_, [&] { keyboard->tapKeysym(XK_F5); });
    context_.run();
    const Keys keys = recorder_.keys(201);
    ASSERT_EQ(keys.size(), 201U);
    const auto between = std::find_if(keys.begin(), keys.end(),
                                      [](const RecordedKey& key) { return key.keysym == XK_F5; });
    ASSERT_NE(between, keys.end());
    EXPECT_EQ(*between, RecordedKey{XK_F5}) << "a modifier of the group was still down";
    EXPECT_EQ(std::count(keys.begin(), keys.end(), RecordedKey{XK_A, true}), 200);
    EXPECT_FALSE(anyKeyDown(recorder_.display()));
}

TEST_F(X11KeyTypistOnXvfb, TypesTheSentTextWhateverTheActiveLayoutAndCapsLock) {
    const auto layout =
        testing::runToEnd("setxkbmap", {"-display", xvfb_.name(), "-layout", "us,ru"});
    ASSERT_TRUE(layout && !layout->error && layout->result.exitCode == 0);
    Display* display = recorder_.display();
    // The user has switched to the Russian group and turned Caps Lock on.
    XkbLockGroup(display, XkbUseCoreKbd, 1);
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display, False);
    type("Hello, W{ENTER}");
    const Keys expected{{XK_H, true}, {XK_e},     {XK_l},       {XK_l},     {XK_o},
                        {XK_comma},   {XK_space}, {XK_W, true}, {XK_Return}};
    EXPECT_EQ(recorder_.keys(expected.size()), expected);
    // What the user chose is back once the typing is over.
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    EXPECT_EQ(state.locked_group, 1);
    EXPECT_EQ(state.locked_mods & LockMask, LockMask);
}

TEST_F(X11KeyTypistOnXvfb, MoreCharactersMissingFromTheKeymapThanSpareKeycodesArriveIntact) {
    Keys expected;
    const std::string text = ideographs(300, expected);
    ASSERT_LT(platform::X11Keyboard::open()->spareKeycodeCount(), expected.size());
    typist_->typeKeys(text, {});
    std::thread loop([this] { context_.run(); });
    const Keys keys = recorder_.keys(expected.size(), 60s);
    loop.join();
    EXPECT_EQ(keys, expected);
}

TEST(X11KeyTypist, WithoutADisplayEveryRequestFailsLaterWithAClearReason) {
    const testing::DisplayVariable noDisplay(nullptr);
    boost::asio::io_context context;
    const auto typist = platform::createSystemKeyTypist(context);
    std::vector<std::string> failures;
    const auto record = [&](std::exception_ptr failure) {
        if (!failure) {
            failures.emplace_back("(succeeded)");
            return;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            failures.emplace_back(error.what());
        }
    };
    typist->typeKeys("a", record);
    typist->clearInput(record);
    typist->typeKeys("{NOPE}", record);  // rejected before the display is looked for
    EXPECT_TRUE(failures.empty()) << "completed inside the call";
    context.run();
    EXPECT_EQ(failures, (std::vector<std::string>{"no X display: DISPLAY is not set",
                                                  "no X display: DISPLAY is not set",
                                                  "unknown key name {NOPE}"}));
}

}  // namespace
}  // namespace glideon
