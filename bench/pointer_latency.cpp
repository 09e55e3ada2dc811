// Frame-to-cursor latency: one client sends 1,000 "mouse_move" frames per second over
// loopback to the real server; a recording cursor stamps every cursor update. Prints p50,
// p99 and the maximum of (cursor update that applied a frame) − (frame sent).
#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/loop/core_loop.h"
#include "core/platform/cursor.h"
#include "core/server/web_socket_server.h"
#include "core/services/mouse_service.h"

namespace {

using Clock = std::chrono::steady_clock;

// Remembers the position it was given, so relative movements add up from 0 and x tells how many
// one-pixel frames have been applied. The list is locked because the service fills it while main
// asks for a copy; main never touches the position.
class StampingCursor final : public glideon::platform::Cursor {
  public:
    bool getCursorPos(glideon::platform::CursorPoint& point) override {
        point = position_;
        return true;
    }
    void setCursorPos(std::int32_t x, std::int32_t y) override {
        position_ = {x, y};
        std::lock_guard lock(mutex_);
        updates_.push_back({Clock::now(), x});
    }
    void mouseEvent(std::uint32_t) override {}
    void scrollWheel(std::int32_t, std::int32_t) override {}
    std::int32_t wheelStep() const override { return 1; }

    std::vector<std::pair<Clock::time_point, std::int32_t>> updates() {
        std::lock_guard lock(mutex_);
        return updates_;
    }

  private:
    glideon::platform::CursorPoint position_{0, 0};
    std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, std::int32_t>> updates_;
};

}  // namespace

int main() {
    constexpr int frames = 5000;
    constexpr auto interval = std::chrono::microseconds(1000);

    glideon::CoreLoop loop;
    // Shared with the service, so main can read the recorded updates afterwards.
    auto cursor = std::make_shared<StampingCursor>();
    std::unique_ptr<glideon::WebSocketServer> server;
    std::promise<std::error_code> started;
    loop.runAndWait([&] {
        glideon::MouseService::initialize(loop.context(), cursor);
        glideon::WebSocketServerOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        server = std::make_unique<glideon::WebSocketServer>(loop.context(), nullptr, nullptr,
                                                            "benchkey", options);
        server->start([&](std::error_code error) { started.set_value(error); });
    });
    // Waits outside the loop's thread, which has to stay free to finish the start.
    if (started.get_future().get()) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    const auto port = loop.runAndWait([&] { return server->boundPort(); });

    boost::asio::io_context clientContext;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> client(clientContext);
    client.next_layer().connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
    client.next_layer().set_option(boost::asio::ip::tcp::no_delay(true));  // as browsers do
    client.handshake("127.0.0.1", "/?key=benchkey");
    client.text(true);

    const std::string frame = R"({"type":"mouse_move","data":{"deltaX":1,"deltaY":0}})";
    // Sized in advance, so storing a stamp never allocates between frames.
    std::vector<Clock::time_point> sent(frames);
    auto next = Clock::now();
    for (int i = 0; i < frames; ++i) {
        // Sleeps until a fixed schedule rather than for an interval after each write. A late frame
        // does not delay the following ones, which catch up, and 5,000 frames still take about 5
        // s.
        std::this_thread::sleep_until(next);
        sent[static_cast<std::size_t>(i)] = Clock::now();
        client.write(boost::asio::buffer(frame));
        next += interval;
    }
    // Gives the last movements time to reach the cursor before the connection closes and the
    // updates are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.close(boost::beast::websocket::close_code::normal);

    // Each frame moves x by one, so the update that first reaches x = i applied frame i.
    const auto updates = cursor->updates();
    std::vector<double> latencies;
    std::size_t u = 0;
    for (int i = 1; i <= frames; ++i) {
        // One update can apply several frames: if x goes to 2 and then 5, frames 1 and 2 match the
        // first update and frames 3 to 5 the second. So u stays where it is between frames and
        // moves only forward.
        while (u < updates.size() && updates[u].second < i) {
            ++u;
        }
        // No update reached this x, so no later frame can match either. The number of latencies is
        // therefore the number of frames applied.
        if (u == updates.size()) {
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(
                                updates[u].first - sent[static_cast<std::size_t>(i - 1)])
                                .count());
    }
    std::sort(latencies.begin(), latencies.end());
    // Rounds the rank down: with 5,000 values p50 is index 2499 and p99 index 4949.
    const auto at = [&](double q) {
        return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("frames sent: %d, applied: %zu, cursor updates: %zu\n", frames, latencies.size(),
                updates.size());
    std::printf("frame-to-cursor latency: p50 %.0f us, p99 %.0f us, max %.0f us\n", at(0.5),
                at(0.99), latencies.back());

    // Server and service live on the loop's context, so they are taken down on its thread while it
    // still runs.
    loop.runAndWait([&] {
        server.reset();
        glideon::MouseService::shutdown();
    });
    // Fails unless every frame was applied.
    return latencies.size() == frames ? 0 : 1;
}
