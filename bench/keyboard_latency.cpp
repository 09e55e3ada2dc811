// A 200-character burst of single-character "text_input" frames sent back to back over
// loopback to the real server and keyboard service:
//  1. on X11 (DISPLAY must name an X server with XTest, e.g. under xvfb-run): an X client
//     that holds the focus stamps every key press; prints p50, p99 and the maximum of
//     (key press seen) - (frame sent), and when the last key landed;
//  2. on the Windows path (the PowerShell key script, "powershell" being a stand-in on PATH
//     that takes 300 ms like a real start): prints how many children the burst started.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/loop/core_loop.h"
#include "core/platform/key_typist.h"
#include "core/server/web_socket_server.h"
#include "core/services/keyboard_service.h"

// Xlib's macros (None, Bool, Status) clash with other headers: it comes last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using Clock = std::chrono::steady_clock;
constexpr int burst = 200;

// The server on a free loopback port with the keyboard service on `typist`.
class BenchServer {
  public:
    // Sets everything up on the loop thread, then waits for the start result on the caller's
    // thread: waiting inside runAndWait would block the very loop that the server works on. Port 0
    // lets the system pick a free port, so the real one is read only after start has reported
    // success.
    explicit BenchServer(bool powerShell) {
        std::promise<std::error_code> started;
        loop_.runAndWait([&] {
            glideon::KeyboardService::initialize(
                powerShell ? glideon::platform::createPowerShellKeyTypist(loop_.context())
                           : glideon::platform::createSystemKeyTypist(loop_.context()));
            glideon::WebSocketServerOptions options;
            options.address = "127.0.0.1";
            options.port = 0;
            server_ = std::make_unique<glideon::WebSocketServer>(loop_.context(), nullptr, nullptr,
                                                                 "benchkey", options);
            server_->start([&](std::error_code error) { started.set_value(error); });
        });
        if (started.get_future().get()) {
            throw std::runtime_error("the server did not start");
        }
        port_ = loop_.runAndWait([&] { return server_->boundPort(); });
    }

    // Takes everything down on the loop thread, the server first, so that no connection is left to
    // deliver frames when the keyboard service shuts down.
    ~BenchServer() {
        loop_.runAndWait([&] {
            server_.reset();
            glideon::KeyboardService::shutdown();
            glideon::WebSocketServer::clearMessageHandlers();
        });
    }

    // Sends the burst back to back; returns when each frame was written.
    std::vector<Clock::time_point> sendBurst() {
        // This context is never run: the client uses only blocking calls, which do not need it to.
        boost::asio::io_context context;
        boost::beast::websocket::stream<boost::asio::ip::tcp::socket> client(context);
        client.next_layer().connect({boost::asio::ip::make_address_v4("127.0.0.1"), port_});
        // Without this, Nagle's algorithm could hold small frames back until earlier ones are
        // acknowledged, and that wait would count as latency.
        client.next_layer().set_option(boost::asio::ip::tcp::no_delay(true));
        client.handshake("127.0.0.1", "/?key=benchkey");
        client.text(true);
        const std::string text = "The quick brown fox jumps over the lazy dog, 1234567890! ";
        std::vector<Clock::time_point> sent;
        for (int i = 0; i < burst; ++i) {
            // The text has 57 characters, so frame 57 starts again at "T" and 200 frames make
            // three rounds and 29 characters more. None of them is a quote or backslash, so each
            // can go into the JSON unescaped.
            const char c = text[static_cast<std::size_t>(i) % text.size()];
            const std::string frame =
                std::string(R"({"type":"text_input","data":{"text":")") + c + R"("}})";
            // Taken just before the write, so the client's own sending is part of the latency.
            sent.push_back(Clock::now());
            client.write(boost::asio::buffer(frame));
        }
        client.close(boost::beast::websocket::close_code::normal);
        return sent;
    }

  private:
    // Declared first and so destroyed last: the server is built on this loop's context.
    glideon::CoreLoop loop_;
    std::unique_ptr<glideon::WebSocketServer> server_;
    std::uint16_t port_ = 0;
};

double microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Covers the screen with a focused window, lets a second thread send the burst and pairs the n-th
// key press with the n-th frame. Returns 1 when there is no display or the number of keys is not
// exactly the burst.
int measureX11() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "X11: no display (run under xvfb-run)\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    // The window manager leaves such a window alone, so mapping and focus do not depend on one.
    // StructureNotifyMask is what makes the MapNotify awaited below arrive.
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | StructureNotifyMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0,
                      static_cast<unsigned>(DisplayWidth(display, screen)),
                      static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window);
    XEvent event;
    // Focus can only go to a viewable window; asking earlier would be an X error.
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // Returns once the X server has handled the focus request, so that the first key cannot come
    // before it.
    XSync(display, False);

    std::vector<Clock::time_point> pressed;
    std::vector<Clock::time_point> sent;
    {
        BenchServer server(false);
        // Sending runs on its own thread so that keys are stamped while the burst is still going
        // out. The future is declared after the server and its destructor waits for the sender, so
        // the server outlives the burst even when an exception leaves this block.
        auto sender = std::async(std::launch::async, [&] { return server.sendBurst(); });
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (pressed.size() < burst && Clock::now() < deadline) {
            // XNextEvent would block beyond the deadline if a key were lost, so it is called only
            // when an event is waiting. The pause can make a stamp late by a little over 100
            // microseconds.
            if (XPending(display) == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            XNextEvent(display, &event);
            // Xlib keeps a copy of the keyboard mapping; without the refresh, later lookups would
            // use the old one.
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            } else if (event.type == KeyPress) {
                const auto now = Clock::now();
                KeySym keysym = NoSymbol;
                char text[8];
                XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
                // Shift held for a character such as "T" sends a key press of its own. Counting it
                // would shift every later pair of press and frame by one.
                if (!IsModifierKey(keysym)) {
                    pressed.push_back(now);
                }
            }
        }
        sent = sender.get();
    }
    XCloseDisplay(display);
    // Presses and frames are matched by index alone, so with a key missing or extra the latencies
    // would mean nothing.
    if (pressed.size() != burst) {
        std::fprintf(stderr, "X11: %zu of %d keys arrived\n", pressed.size(), burst);
        return 1;
    }
    std::vector<double> latencies;
    for (std::size_t i = 0; i < pressed.size(); ++i) {
        latencies.push_back(microseconds(pressed[i] - sent[i]));
    }
    std::sort(latencies.begin(), latencies.end());
    // Takes the element at the rank rounded down: for 200 values, p99 is 0.99 * 199 = 197.01, so
    // index 197, and p50 is index 99.
    const auto at = [&](double q) {
        return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("X11 (XTest): %d single-character frames, all %zu keys arrived\n", burst,
                pressed.size());
    std::printf("  frame-to-key latency: p50 %.0f us, p99 %.0f us, max %.0f us\n", at(0.5),
                at(0.99), latencies.back());
    std::printf("  burst sent in %.0f us, last key %.0f us after the first frame\n",
                microseconds(sent.back() - sent.front()),
                microseconds(pressed.back() - sent.front()));
    return 0;
}

// Puts a script named "powershell" first on PATH, which logs when each child starts and ends, then
// counts the log lines after one burst. Returns 1 when no child started.
int countPowerShellChildren() {
    // The process id keeps the folders of simultaneous runs apart.
    const auto folder =
        std::filesystem::temp_directory_path() / ("glideon-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto record = folder / "starts";
    {
        // The block closes the stream, so the script is completely written before a child can run
        // it. In it, ${#4} is the length of the fourth argument.
        std::ofstream script(folder / "powershell");
        // Stamps in nanoseconds of the system clock: "start STAMP SCRIPT_LENGTH", "end STAMP".
        script << "#!/bin/sh\necho \"start $(date +%s%N) ${#4}\" >> '" << record.string()
               << "'\nsleep 0.3\necho \"end $(date +%s%N)\" >> '" << record.string() << "'\n";
    }
    std::filesystem::permissions(folder / "powershell", std::filesystem::perms::owner_all);
    // The old PATH stays behind the folder because the script itself needs date and sleep. It is
    // set before the server exists, so that every child inherits it.
    const std::string path = folder.string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);

    // Reads the whole log again on each call; before the first child has created it, the result is
    // simply empty.
    const auto lines = [&] {
        std::ifstream file(record);
        std::vector<std::string> all;
        for (std::string line; std::getline(file, line);) {
            all.push_back(line);
        }
        return all;
    };
    std::chrono::system_clock::time_point firstFrame;
    {
        BenchServer server(true);
        // The script's stamps come from date, so they compare with the system clock and not with
        // the steady one. The client connects after this moment, so its handshake counts too.
        firstFrame = std::chrono::system_clock::now();
        server.sendBurst();
        // Done once no child has started for a second (each takes 300 ms).
        std::size_t seen = 0;
        auto quietSince = Clock::now();
        while (Clock::now() - quietSince < std::chrono::seconds(1)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // An end line restarts the second as well as a start line. A running child writes its
            // end after about 300 ms, so a full quiet second also means that none is still
            // running.
            if (const auto count = lines().size(); count != seen) {
                seen = count;
                quietSince = Clock::now();
            }
        }
    }
    std::vector<std::string> lengths;
    long long lastEnd = 0;
    for (const auto& line : lines()) {
        char kind[8] = {};
        long long stamp = 0;
        int length = 0;
        // A start line fills three fields and an end line two, so both pass and an incomplete line
        // is skipped. The width 7 leaves room for the terminator in kind.
        if (std::sscanf(line.c_str(), "%7s %lld %d", kind, &stamp, &length) >= 2) {
            if (std::string(kind) == "start") {
                lengths.push_back(std::to_string(length));
            } else {
                lastEnd = std::max(lastEnd, stamp);
            }
        }
    }
    const auto first =
        std::chrono::duration_cast<std::chrono::nanoseconds>(firstFrame.time_since_epoch()).count();
    // One child per frame would take 200 * 3 / 10 = 60 s. The multiplication comes first because 3
    // / 10 alone is 0 in integers.
    std::printf(
        "Windows path (stand-in powershell, 300 ms per child): %d frames started %zu "
        "children (one per frame would be %d, about %d s)\n",
        burst, lengths.size(), burst, burst * 3 / 10);
    std::printf("  script lengths:");
    for (const auto& length : lengths) {
        std::printf(" %s", length.c_str());
    }
    std::printf("\n  the last child ended %.2f s after the first frame\n",
                static_cast<double>(lastEnd - first) / 1e9);
    std::filesystem::remove_all(folder);
    return lengths.empty() ? 1 : 0;
}

}  // namespace

int main() {
    // Xlib must be told about threads before its other calls.
    XInitThreads();
    const int x11 = measureX11();
    // Runs even when the X11 part failed, so one missing display does not hide the second result.
    const int windows = countPowerShellChildren();
    return x11 != 0 || windows != 0 ? 1 : 0;
}
