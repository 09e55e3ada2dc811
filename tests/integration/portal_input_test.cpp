// The RemoteDesktop portal back end, end to end: the real `glideon --headless` in a Wayland
// session whose portal is a stand-in on a private session bus, driven by a phone's WebSocket.
// What the phone does must arrive at the portal as the right calls, in order; the consent
// dialog, a refusal, a session the desktop closes and a kept grant behave as users expect.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/beast_client.h"
#include "support/child_process.h"
#include "support/headless_glideon_phone.h"
#include "support/private_session_bus.h"
#include "support/scoped_environment_variable.h"
#include "support/temporary_config_home.h"

namespace glideon {
namespace {

using Lines = std::vector<std::string>;
using testing::ChildProcess;
using testing::ScopedEnvironmentVariable;

// Keysyms as the portal receives them (decimal).
const std::string shiftL = "65505";
const std::string controlL = "65507";

std::string key(const std::string& keysym, bool pressed) {
    return "NotifyKeyboardKeysym " + keysym + (pressed ? " 1" : " 0");
}

// A tap of `keysym`: pressed, then released.
Lines tap(const std::string& keysym) {
    return {key(keysym, true), key(keysym, false)};
}

Lines operator+(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class PortalInput : public ::testing::Test {
  protected:
    void SetUp() override { logFile_ = configHome_.path() / "glideon.log"; }

    void startPortal(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv{STAND_IN_PORTAL};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        portal_ = std::make_unique<ChildProcess>(argv, std::vector<std::string>{}, true,
                                                 std::string{}, true);
        ASSERT_EQ(portal_->readLine(std::chrono::seconds(10)), "ready");
    }

    void startGlideon() {
        auto started = testing::startHeadlessGlideonWithPhone(GLIDEON_BIN, logFile_.string());
        glideon_ = std::move(started.process);
        key_ = std::move(started.key);
        phone_ = std::move(started.phone);
    }

    void stopGlideon() {
        phone_.reset();
        glideon_->signal(SIGTERM);
        EXPECT_EQ(glideon_->wait(), 0);
    }

    // Steers the stand-in portal and waits until it has taken the command.
    void tellPortal(const std::string& command) {
        portal_->writeLine(command);
        EXPECT_EQ(nextCall(), "done " + command);
    }

    std::string nextCall() {
        return portal_->readLine(std::chrono::seconds(10)).value_or("(no call)");
    }

    Lines calls(std::size_t count) {
        Lines lines;
        while (lines.size() < count) {
            lines.push_back(nextCall());
        }
        return lines;
    }

    // Nothing more arrives at the portal for a while.
    void expectNoMoreCalls() {
        EXPECT_EQ(portal_->readLine(std::chrono::milliseconds(300)), std::nullopt);
    }

    void send(const std::string& frame) { phone_->sendText(frame); }
    void move(int dx, int dy) {
        send(R"({"type":"mouse_move","data":{"deltaX":)" + std::to_string(dx) + R"(,"deltaY":)" +
             std::to_string(dy) + "}}");
    }

    Lines logLines() const {
        std::ifstream file(logFile_);
        Lines lines;
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("Input: ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // The input lines of the log, once there are `count` of them.
    Lines waitForLogLines(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (logLines().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return logLines();
    }

    testing::TemporaryConfigHome configHome_;
    testing::PrivateSessionBus bus_;
    ScopedEnvironmentVariable busAddress_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
    ScopedEnvironmentVariable wayland_{"XDG_SESSION_TYPE", "wayland"};
    ScopedEnvironmentVariable noDisplay_{"DISPLAY", nullptr};
    ScopedEnvironmentVariable notForced_{"GLIDEON_INPUT", nullptr};
    std::filesystem::path logFile_;
    std::unique_ptr<ChildProcess> portal_;
    std::unique_ptr<ChildProcess> glideon_;
    std::unique_ptr<testing::WebSocketClient> phone_;
    std::string key_;
};

TEST_F(PortalInput, AsksAtTheFirstInputDropsWhatComesDuringTheDialogThenSendsEverythingInOrder) {
    // Each input call waits for the answer to the one before ("overlap" lines otherwise).
    startPortal({"--answer-late"});
    tellPortal("start hold");
    startGlideon();
    EXPECT_EQ(waitForLogLines(1), Lines{"Input: RemoteDesktop portal"});

    move(5, 5);
    EXPECT_EQ(calls(3), (Lines{"CreateSession", "SelectDevices types=3", "Start"}));
    // While the dialog is open: none of this may reach the desktop, now or later.
    move(7, 7);
    send(R"({"type":"mouse_down","data":{"button":"left"}})");
    send(R"({"type":"text_input","data":{"text":"lost"}})");
    send(R"({"type":"media_control","data":{"action":"play_pause"}})");
    expectNoMoreCalls();
    tellPortal("answer 0");
    EXPECT_EQ(waitForLogLines(3).back(),
              "Input: the RemoteDesktop portal granted keyboard and pointer (5 inputs that came "
              "while asking were dropped)");

    move(10, -5);
    EXPECT_EQ(nextCall(), "NotifyPointerMotion 10 -5");
    // A drag: moves are batched for 2 ms, so the release waits until the move has gone out.
    send(R"({"type":"mouse_down","data":{"button":"left"}})");
    move(3, 4);
    EXPECT_EQ(calls(2), (Lines{"NotifyPointerButton 272 1", "NotifyPointerMotion 3 4"}));
    send(R"({"type":"mouse_up","data":{"button":"left"}})");
    send(R"({"type":"mouse_down","data":{"button":"right"}})");
    send(R"({"type":"mouse_up","data":{"button":"right"}})");
    EXPECT_EQ(calls(3), (Lines{"NotifyPointerButton 272 0", "NotifyPointerButton 273 1",
                               "NotifyPointerButton 273 0"}));

    // Smooth scrolling, 10 units a notch, and its end once the fingers rest.
    send(R"({"type":"mouse_scroll","data":{"deltaX":-0.5,"deltaY":1.5}})");
    EXPECT_EQ(calls(2), (Lines{"NotifyPointerAxis -5 15", "NotifyPointerAxis 0 0 finish"}));

    // Text as keysyms: ASCII with its case, Latin-1, CJK and an emoji as Unicode keysyms.
    send(R"({"type":"text_input","data":{"text":"Hi é中😀"}})");
    EXPECT_EQ(calls(12),
              tap("72") + tap("105") + tap("32") + tap("233") + tap("16797229") + tap("16905728"));
    // A named key and shortcuts (the modifier around the key); typing goes through a queue of
    // its own, so the media keys are sent once it has gone out.
    send(R"({"type":"key_press","data":{"key":"Enter"}})");
    send(R"({"type":"key_press","data":{"key":"^c"}})");
    send(R"({"type":"key_press","data":{"key":"+{TAB}"}})");
    const Lines keys = tap("65293") + Lines{key(controlL, true)} + tap("99") +
                       Lines{key(controlL, false), key(shiftL, true)} + tap("65289") +
                       Lines{key(shiftL, false)};
    EXPECT_EQ(calls(10), keys);
    send(R"({"type":"media_control","data":{"action":"play_pause"}})");
    send(R"({"type":"media_control","data":{"action":"volume_mute"}})");
    EXPECT_EQ(calls(4), tap("269025044") + tap("269025042"));
    expectNoMoreCalls();
    stopGlideon();
    EXPECT_EQ(nextCall(), "Close");  // the session ends with the program
}

TEST_F(PortalInput, ARefusalIsLoggedOnceAndTheServerKeepsServing) {
    startPortal();
    tellPortal("start refuse");
    startGlideon();
    move(5, 5);
    // The desktop closed the refused session itself: nothing is left to close.
    EXPECT_EQ(calls(3), (Lines{"CreateSession", "SelectDevices types=3", "Start"}));
    move(6, 6);
    send(R"({"type":"text_input","data":{"text":"abc"}})");
    expectNoMoreCalls();  // no second dialog straight away
    EXPECT_EQ(waitForLogLines(3),
              (Lines{"Input: RemoteDesktop portal",
                     "Input: asking the RemoteDesktop portal for keyboard and pointer access (the "
                     "desktop shows its dialog; input is dropped until it is answered)",
                     "Input: the RemoteDesktop portal gave no access (cancelled in the desktop's "
                     "dialog); input is dropped, and access asked for again at the first input "
                     "after 30 s"}));
    // The server still serves: a second phone connects and is heard.
    testing::WebSocketClient second(8080);
    second.handshake("/?key=" + key_);
    second.sendText(R"({"type":"mouse_move","data":{"deltaX":1,"deltaY":1}})");
    expectNoMoreCalls();
    EXPECT_EQ(logLines().size(), 3U);
}

TEST_F(PortalInput, ASessionTheDesktopClosesIsAskedForAgainAtTheNextInput) {
    startPortal();
    startGlideon();
    move(1, 1);
    EXPECT_EQ(calls(3), (Lines{"CreateSession", "SelectDevices types=3", "Start"}));
    waitForLogLines(3);
    move(2, 2);
    EXPECT_EQ(nextCall(), "NotifyPointerMotion 2 2");

    tellPortal("close");
    EXPECT_EQ(waitForLogLines(4).back(),
              "Input: the RemoteDesktop session ended (the desktop closed the RemoteDesktop "
              "session); access is asked for again at the next input");
    move(3, 3);
    EXPECT_EQ(calls(3), (Lines{"CreateSession", "SelectDevices types=3", "Start"}));
    waitForLogLines(6);
    move(4, 4);
    EXPECT_EQ(nextCall(), "NotifyPointerMotion 4 4");
}

TEST_F(PortalInput, AVersion2PortalsGrantIsKeptForTheNextRun) {
    startPortal({"--version", "2"});
    startGlideon();
    move(1, 1);
    EXPECT_EQ(calls(3), (Lines{"CreateSession", "SelectDevices types=3 persist_mode=2", "Start"}));
    waitForLogLines(3);
    const auto tokenFile = configHome_.path() / "glideon" / "portal-restore-token";
    struct stat status {};
    ASSERT_EQ(stat(tokenFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    stopGlideon();
    EXPECT_EQ(nextCall(), "Close");

    startGlideon();
    move(1, 1);
    EXPECT_EQ(calls(3),
              (Lines{"CreateSession", "SelectDevices types=3 persist_mode=2 restore_token=token-1",
                     "Start"}));
}

TEST_F(PortalInput, APortalWithoutRemoteDesktopCountsAsMissing) {
    startPortal({"--without-remote-desktop"});
    startGlideon();
    const Lines lines = waitForLogLines(1);
    ASSERT_EQ(lines.size(), 1U);
    const std::string expected =
        "Input: none available (Wayland session, where X11 (XTest) reaches only XWayland "
        "windows; RemoteDesktop portal: the desktop portal has no RemoteDesktop interface; "
        "uinput: ";
    EXPECT_EQ(lines[0].substr(0, expected.size()), expected);
    move(1, 1);
    expectNoMoreCalls();
}

}  // namespace
}  // namespace glideon
