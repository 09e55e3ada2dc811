// The phone's input on a real GNOME Wayland desktop: the real `glideon` in the headless GNOME
// session of tests/wayland/gnome-session.sh (mutter, the real RemoteDesktop portal and its
// consent dialog), a phone's WebSocket on one side and a Qt Wayland window on the other, which
// prints what reaches it. The dialog is answered with mutter's own keyboard (dialog_answerer).
// Runs only inside that session: ctest starts the session once for all of these tests.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/beast_client.h"
#include "support/child_process.h"
#include "support/headless_glideon_phone.h"
#include "support/scoped_environment_variable.h"
#include "support/temporary_config_home.h"

namespace glideon {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using testing::ChildProcess;
using testing::ScopedEnvironmentVariable;

std::string joined(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += "  " + line + "\n";
    }
    return text.empty() ? "  (nothing)\n" : text;
}

std::string fileText(const std::filesystem::path& path, std::streamoff from = 0) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(from);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The session's log folder (gnome-session.sh): mutter's warnings are read there.
std::filesystem::path sessionLogs() {
    const char* folder = std::getenv("GNOME_SESSION_LOGS");
    return folder != nullptr ? folder : "";
}

// The recording window; its lines are read in the order they come.
class Recorder {
  public:
    Recorder()
        : process_({INPUT_RECORDER}, {"QT_QPA_PLATFORM=wayland"}, true,
                   (sessionLogs() / "recorder.log").string()),
          events_(sessionLogs() / "recorder-events.log") {}

    // Reads lines until `enough` holds for what was read, or `limit` passes; returns them.
    template <typename Enough>
    Lines readUntil(Enough enough, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        Lines lines;
        while (!enough(lines)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const auto line = process_.readLine(std::max(left, 0ms));
            if (!line) {
                break;
            }
            note(*line);
            lines.push_back(*line);
        }
        return lines;
    }

    // Reads what an earlier test left until the window has the keyboard and nothing has come
    // for a moment; false when it does not get the keyboard back.
    bool settle() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = process_.readLine(active_ ? 200ms : 1s);
            if (!line && active_) {
                return true;
            }
            if (line) {
                note(*line);
            }
        }
        return false;
    }

    // Reads lines until one matches `pattern`; returns them all, the match last. Without a
    // match in time, `found` is false and the lines are what came.
    Lines readThrough(const std::string& pattern, bool& found,
                      std::chrono::milliseconds limit = 10s) {
        const std::regex wanted(pattern);
        Lines lines = readUntil(
            [&](const Lines& read) {
                return !read.empty() && std::regex_search(read.back(), wanted);
            },
            limit);
        found = !lines.empty() && std::regex_search(lines.back(), wanted);
        return lines;
    }

    // Whether a line matching `pattern` comes within `limit` (others are passed over).
    bool waitFor(const std::string& pattern, std::chrono::milliseconds limit = 10s) {
        bool found = false;
        readThrough(pattern, found, limit);
        return found;
    }

  private:
    // Every line read is also kept with the session's logs, for a look after a failure.
    void note(const std::string& line) {
        events_ << line << std::endl;
        if (line == "activate") {
            active_ = true;
        } else if (line == "deactivate") {
            active_ = false;
        }
    }

    ChildProcess process_;
    std::ofstream events_;
    bool active_ = false;
};

// The desk's keyboard and pointer, through mutter's own remote-desktop API.
class Hand {
  public:
    Hand() : process_({DIALOG_ANSWERER}, {}, true, {}, true) {}

    // "ok", or "error WHY".
    std::string tell(const std::string& command) {
        process_.writeLine(command);
        return process_.readLine(10s).value_or("(no answer to " + command + ")");
    }

  private:
    ChildProcess process_;
};

// What the tests share: one recording window and one hand for the whole session.
struct Desk {
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<Hand> hand;
    std::string problem;  // why the desk is not usable; empty when it is
};

Desk& desk() {
    static Desk shared;
    return shared;
}

std::string setUpDesk() {
    if (std::getenv("WAYLAND_DISPLAY") == nullptr || sessionLogs().empty()) {
        return "not inside tests/wayland/gnome-session.sh (no WAYLAND_DISPLAY or "
               "GNOME_SESSION_LOGS)";
    }
    Desk& d = desk();
    d.recorder = std::make_unique<Recorder>();
    if (!d.recorder->waitFor("^ready ", 15s)) {
        return "the recording window never became active";
    }
    d.hand = std::make_unique<Hand>();
    if (const auto answer = d.hand->tell("start"); answer != "ok") {
        return "mutter's remote-desktop session did not start: " + answer;
    }
    // The seat gets its keyboard and pointer with their first events, which are lost: repeat a
    // harmless one (Shift, a pixel there and back) until the window sees it.
    const auto nudgeUntil = [&](const std::vector<std::string>& nudge, const std::string& seen) {
        for (int attempt = 0; attempt < 30; ++attempt) {
            for (const auto& command : nudge) {
                d.hand->tell(command);
            }
            if (d.recorder->waitFor(seen, 300ms)) {
                return true;
            }
        }
        return false;
    };
    if (!nudgeUntil({"keysym 0xffe1 tap"}, "^key-release key=0x1000020 ")) {
        return "mutter's keyboard never reached the recording window";
    }
    if (!nudgeUntil({"motion 1 0", "motion -1 0"}, "^(motion|enter) ")) {
        return "mutter's pointer never reached the recording window";
    }
    return {};
}

// Each line matches its pattern, as many lines as patterns.
::testing::AssertionResult linesMatch(const Lines& got, const Lines& patterns) {
    bool same = got.size() == patterns.size();
    for (std::size_t i = 0; same && i < got.size(); ++i) {
        same = std::regex_search(got[i], std::regex(patterns[i]));
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected lines matching:\n"
                                         << joined(patterns) << "got:\n"
                                         << joined(got);
}

// The recorder's lines of a key tap: Qt key, its name and text as the recorder writes them.
Lines tapLines(const std::string& qtKey, const std::string& name, const std::string& text,
               const std::string& mods = "none") {
    const std::string fields =
        "key=" + qtKey + " name=" + name + " text=\"" + text + "\" .* mods=" + mods;
    return {"^key-press " + fields, "^key-release " + fields};
}

Lines operator+(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class WaylandRoundTrip : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { desk().problem = setUpDesk(); }
    static void TearDownTestSuite() {
        desk().hand.reset();
        desk().recorder.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(desk().problem.empty()) << desk().problem;
        ASSERT_TRUE(recorder().settle()) << "the recording window did not get the keyboard back";
        logFile_ = configHome_.path() / "glideon.log";
    }

    void TearDown() override {
        phone_.reset();
        if (glideon_) {
            glideon_->signal(SIGTERM);
            EXPECT_EQ(glideon_->wait(), 0) << log();
        }
    }

    Recorder& recorder() { return *desk().recorder; }
    Hand& hand() { return *desk().hand; }

    void startHeadless() {
        auto started = testing::startHeadlessGlideonWithPhone(GLIDEON_BIN, logFile_.string());
        glideon_ = std::move(started.process);
        key_ = std::move(started.key);
        phone_ = std::move(started.phone);
    }

    std::string log() const { return fileText(logFile_); }

    Lines inputLines() const {
        std::istringstream text(log());
        Lines lines;
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("Input: ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    bool logged(const std::string& line, std::chrono::milliseconds limit = 10s) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (log().find(line + "\n") == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    void send(const std::string& frame) { phone_->sendText(frame); }
    void move(int dx, int dy) {
        send(R"({"type":"mouse_move","data":{"deltaX":)" + std::to_string(dx) + R"(,"deltaY":)" +
             std::to_string(dy) + "}}");
    }
    void type(const std::string& text) {
        send(R"({"type":"text_input","data":{"text":")" + text + R"("}})");
    }
    void pressKey(const std::string& key) {
        send(R"({"type":"key_press","data":{"key":")" + key + R"("}})");
    }

    // The phone's first input asks the portal; GNOME's dialog takes the keyboard from the
    // window, and the hand answers it.
    void answerDialog(const std::string& decision) {
        move(1, 1);
        ASSERT_TRUE(recorder().waitFor("^deactivate$")) << "no dialog appeared\n" << log();
        ASSERT_EQ(hand().tell(decision), "ok");
        ASSERT_TRUE(recorder().waitFor("^activate$")) << "the dialog did not go\n" << log();
    }

    // The window's lines up to the first that matches `pattern`; all of them when none does.
    Lines linesThrough(const std::string& pattern) {
        bool found = false;
        return recorder().readThrough(pattern, found);
    }

    // What reaches the window from the phone's last keys and text: F12 follows them through the
    // same typing queue and the same device, so once F12 is in, so is everything before it.
    Lines arrivedBeforeF12() {
        pressKey("{F12}");
        bool found = false;
        Lines lines = recorder().readThrough("^key-release key=0x100003b ", found);
        EXPECT_TRUE(found) << "F12 never arrived; the window printed:\n" << joined(lines);
        if (found) {
            lines.pop_back();
            if (!lines.empty() && lines.back().rfind("key-press key=0x100003b ", 0) == 0) {
                lines.pop_back();
            }
        }
        return lines;
    }

    testing::TemporaryConfigHome configHome_;
    ScopedEnvironmentVariable notForced_{"GLIDEON_INPUT", nullptr};
    ScopedEnvironmentVariable noDisplay_{"DISPLAY", nullptr};
    std::filesystem::path logFile_;
    std::unique_ptr<ChildProcess> glideon_;
    std::unique_ptr<testing::WebSocketClient> phone_;
    std::string key_;
};

// The desktop app in a GNOME Wayland session: Qt's own Wayland plugin, not XWayland (there is
// none here), the server on port 8080, and, with no tray on this desktop, closing the window
// (Alt+F4, which mutter handles) ends the program instead of hiding it for good.
TEST_F(WaylandRoundTrip, TheDesktopAppDrawsOnWaylandServesAndEndsWhenItsWindowCloses) {
    ScopedEnvironmentVariable qtLeftAlone("QT_QPA_PLATFORM", nullptr);
    // A sanitizer build reports leaks of the system's libraries at exit; those are not ours.
    ScopedEnvironmentVariable systemLeaks("LSAN_OPTIONS",
                                          "suppressions=" GLIDEON_LSAN_SUPPRESSIONS);
    glideon_ = std::make_unique<ChildProcess>(std::vector<std::string>{GLIDEON_BIN},
                                              std::vector<std::string>{}, false, logFile_.string());
    ASSERT_TRUE(logged("Window system: wayland")) << log();
    ASSERT_TRUE(logged("WebSocket server started on port 8080")) << log();
    EXPECT_EQ(testing::httpRequest(8080, "/web").status, 403);
    // Its window takes the keyboard from the recording window as it maps.
    ASSERT_TRUE(recorder().waitFor("^deactivate$")) << log();

    ASSERT_EQ(hand().tell("keysym 0xffe9 press"), "ok");
    ASSERT_EQ(hand().tell("keysym 0xffc1 tap"), "ok");
    ASSERT_EQ(hand().tell("keysym 0xffe9 release"), "ok");
    if (!logged("No system tray: closing the window ends the program")) {
        ADD_FAILURE() << "Alt+F4 did not end the program\n" << log();
        glideon_->signal(SIGKILL);
    }
    EXPECT_EQ(glideon_->wait(), 0) << log();
    glideon_.reset();
    EXPECT_TRUE(recorder().waitFor("^activate$"));
    EXPECT_THROW(testing::httpRequest(8080, "/web"), boost::system::system_error)
        << "the port is still held";
}

TEST_F(WaylandRoundTrip, ARefusedDialogIsLoggedOnceAndTheServerKeepsServing) {
    startHeadless();
    EXPECT_EQ(inputLines(), Lines{"Input: RemoteDesktop portal"}) << log();
    answerDialog("deny");
    EXPECT_TRUE(
        logged("Input: the RemoteDesktop portal gave no access (cancelled in the "
               "desktop's dialog); input is dropped, and access asked for again at the "
               "first input after 30 s"))
        << log();

    testing::WebSocketClient second(8080);
    second.handshake("/?key=" + key_);
    EXPECT_TRUE(logged("Client connected. Total clients: 2")) << log();
    second.sendText(R"({"type":"text_input","data":{"text":"x"}})");
    move(5, 5);
    // No second dialog straight away.
    EXPECT_FALSE(recorder().waitFor("^deactivate$", 1s));
    EXPECT_EQ(inputLines().size(), 3U) << log();
}

// mutter 43 types a keysym only where the current group of its keymap has one, and its
// default keymap is US: text outside it is dropped, with a warning, although the portal
// accepted the call (see docs/linux-desktops.md). This records that limitation; a mutter that
// starts delivering such text makes this test fail, and the documentation wants updating.
TEST_F(WaylandRoundTrip, TextOutsideMuttersKeymapIsDroppedWithItsWarning) {
    startHeadless();
    answerDialog("allow");
    ASSERT_TRUE(logged(
        "Input: the RemoteDesktop portal granted keyboard and pointer (1 inputs that came while "
        "asking were dropped)"))
        << log();
    const auto mutterLog = sessionLogs() / "mutter.log";
    const auto before = static_cast<std::streamoff>(std::filesystem::file_size(mutterLog));
    const auto warned = [&](const std::string& keysym) {
        return fileText(mutterLog, before)
                   .find("No keycode found for keyval " + keysym + " in current group") !=
               std::string::npos;
    };

    type("é中😀");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(warned("e9") && warned("1004e2d") && warned("101f600")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    for (const char* keysym : {"e9", "1004e2d", "101f600"}) {
        EXPECT_TRUE(warned(keysym)) << keysym << "; mutter logged:\n"
                                    << fileText(mutterLog, before);
    }
    // mutter has handled the keys now: whatever they gave is in the window before this move
    // (the answered dialog's last key releases may come too).
    move(3, 3);
    const Lines lines = linesThrough("^motion ");
    for (const auto& line : lines) {
        EXPECT_EQ(line.rfind("key-press", 0), std::string::npos) << joined(lines);
    }
}

TEST_F(WaylandRoundTrip, AGrantedPortalCarriesMovesTextAndKeysToTheFocusedWindow) {
    startHeadless();
    answerDialog("allow");
    EXPECT_TRUE(
        logged("Input: the RemoteDesktop portal granted keyboard and pointer (1 inputs "
               "that came while asking were dropped)"))
        << log();

    // Into the top-left corner, where the position is known, then by exact amounts.
    move(-5000, -5000);
    EXPECT_TRUE(recorder().waitFor("^motion 0 0 buttons=0x0$")) << log();
    move(40, 30);
    EXPECT_TRUE(linesMatch(linesThrough("^motion "), {"^motion 40 30 buttons=0x0$"}));
    move(-15, 5);
    EXPECT_TRUE(linesMatch(linesThrough("^motion "), {"^motion 25 35 buttons=0x0$"}));

    // A click where the pointer is.
    send(R"({"type":"mouse_down","data":{"button":"left"}})");
    send(R"({"type":"mouse_up","data":{"button":"left"}})");
    EXPECT_TRUE(
        linesMatch(linesThrough("^release "), {"^press left 25 35$", "^release left 25 35$"}));

    // Text and named keys in the order typed, each release after its press. The capital comes
    // with a Shift that mutter presses by itself. (The portal handles each call on a thread of
    // its own: calls sent without waiting for the answer before reached mutter reordered, as
    // "Hlelo" or "Heoll", with a key left held.)
    type("Hello");
    EXPECT_TRUE(linesMatch(
        arrivedBeforeF12(),
        Lines{"^key-press key=0x1000020 name=Shift "} + tapLines("0x48", "H", "H", "shift") +
            Lines{"^key-release key=0x1000020 name=Shift "} + tapLines("0x45", "E", "e") +
            tapLines("0x4c", "L", "l") + tapLines("0x4c", "L", "l") + tapLines("0x4f", "O", "o")));
    pressKey("Enter");
    pressKey("Backspace");
    EXPECT_TRUE(
        linesMatch(arrivedBeforeF12(), tapLines("0x1000004", "Return", R"(\\u\{d\})") +
                                           tapLines("0x1000003", "Backspace", R"(\\u\{8\})")));
}

}  // namespace
}  // namespace glideon
