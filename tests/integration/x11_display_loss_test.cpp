// The real executable when its X server goes away: the server and its phones carry on, the loss
// is logged once, and the pointer and the keyboard work again on the next X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/beast_client.h"
#include "support/headless_glideon.h"
#include "support/xvfb_display.h"
// Pull in Xlib, whose macros clash with other headers: last.
#include "support/x11_key_recorder.h"
#include "support/x11_pointer.h"

namespace glideon {
namespace {

using namespace std::chrono_literals;
using testing::Point;
using testing::pointer;
using testing::RecordedKey;
using testing::waitForPointer;
using Keys = std::vector<RecordedKey>;

std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Waits until a line of the log starts with `prefix`; false if none does in time.
bool waitForLogLine(const std::filesystem::path& path, const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto lines = readLines(path);
        if (std::any_of(lines.begin(), lines.end(),
                        [&](const std::string& line) { return line.rfind(prefix, 0) == 0; })) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

const std::string moveFrame = R"({"type":"mouse_move","data":{"deltaX":7,"deltaY":5}})";

std::string textFrame(const std::string& text) {
    return R"({"type":"text_input","data":{"text":")" + text + R"("}})";
}

TEST(X11DisplayLoss, TheServerOutlivesItsXServerAndUsesTheNextOne) {
    testing::XvfbDisplay xvfb;
    const auto log = std::filesystem::temp_directory_path() /
                     ("glideon-display-loss-" + std::to_string(getpid()) + ".log");
    auto glideon = testing::startHeadlessGlideon(GLIDEON_BIN, xvfb.name(), log.string());
    auto phone = std::make_unique<testing::WebSocketClient>(8080);
    phone->handshake("/?key=" + glideon.key);
    {
        testing::X11KeyRecorder recorder(xvfb.name());
        const Point start = pointer(recorder.display());
        phone->sendText(textFrame("a"));
        phone->sendText(moveFrame);
        EXPECT_EQ(recorder.keys(1), Keys{{XK_a}});
        EXPECT_EQ(waitForPointer(recorder.display(), {start.x + 7, start.y + 5}),
                  (Point{start.x + 7, start.y + 5}));
    }

    xvfb.stop();
    // Every kind of use while there is no X server fails on its own.
    phone->sendText(textFrame("lost"));
    phone->sendText(moveFrame);
    phone->sendText(R"({"type":"mouse_down","data":{"button":"left"}})");
    phone->sendText(R"({"type":"media_control","data":{"action":"next"}})");
    EXPECT_TRUE(waitForLogLine(log, "Error sending media key with Windows API: "));
    EXPECT_TRUE(waitForLogLine(log, "Error triggering mouse down with Windows API: "));
    // The server still serves: a second phone connects beside the first.
    testing::WebSocketClient other(8080);
    other.handshake("/?key=" + glideon.key);
    other.close();

    xvfb.restart();
    testing::X11KeyRecorder recorder(xvfb.name());
    const Point start = pointer(recorder.display());
    phone->sendText(moveFrame);
    phone->sendText(textFrame("b"));
    EXPECT_EQ(recorder.keys(1), Keys{{XK_b}});
    EXPECT_EQ(waitForPointer(recorder.display(), {start.x + 7, start.y + 5}),
              (Point{start.x + 7, start.y + 5}));
    phone->close();

    glideon.process->signal(SIGTERM);
    EXPECT_EQ(glideon.process->wait(), 0);
    const auto lines = readLines(log);
    std::filesystem::remove(log);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Lost the connection to the X display " + xvfb.name()),
              1)
        << "the loss is logged once";
}

}  // namespace
}  // namespace glideon
