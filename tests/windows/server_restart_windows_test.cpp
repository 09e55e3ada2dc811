/*
 * Starts a server, stops it while two connections are open, and starts it again on the same port.
 * One connection is a raw one that has had an answer and stays open, the other a WebSocket client
 * that the server has counted. Both must see their connection end before the second start, and a
 * fresh client then shows that the restarted server accepts sessions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/beast_client.h"
#include "support/log_capture.h"
#include "support/running_server.h"

namespace glideon {
namespace {

const std::string key = "a1b2c3d4";

// Binding to port 0 lets the system pick a free port; the probe closes on return, so the server
// can bind that number.
std::uint16_t freeLoopbackPort() {
    boost::asio::io_context context;
    testing::tcp::acceptor probe(context, testing::loopback(0));
    return probe.local_endpoint().port();
}

// The listener asks for exclusive use of its port; a stop that leaves a client and a
// keep-alive session behind must still let the next start bind the same port.
TEST(WindowsServerRestart, StartAfterStopBindsTheSamePortAgain) {
    testing::LogCapture log;
    const auto port = freeLoopbackPort();
    testing::RunningServer server(key, {}, port);
    ASSERT_FALSE(server.startError()) << server.startError().message();
    testing::RawConnection keptAlive(port);
    ASSERT_TRUE(keptAlive.bannerAnswered());
    testing::WebSocketClient client(port);
    client.handshake("/?key=" + key);
    // The handshake can finish on the client before the server counts it, so this polls for up to
    // 200 * 10 ms = 2 seconds.
    for (int i = 0; i < 200 && server.clientCount() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(server.clientCount(), 1U);

    server.stop();
    boost::system::error_code error;
    client.read(error);
    EXPECT_EQ(error, testing::websocket::error::closed);
    ASSERT_TRUE(log.waitFor("Client disconnected. Total clients: 0"));
    bool closed = false;
    // The condition is never met, so data alone cannot end the read.
    keptAlive.readUntil([](const std::string&) { return false; }, closed);
    EXPECT_TRUE(closed);

    const auto restarted = server.start();
    ASSERT_FALSE(restarted) << restarted.message();
    EXPECT_EQ(server.port(), port);
    testing::WebSocketClient fresh(port);
    fresh.handshake("/?key=" + key);
    for (int i = 0; i < 200 && server.clientCount() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server.clientCount(), 1U);
    // The list spans both runs: the first client's arrival, two zero counts, then the fresh
    // client's arrival.
    EXPECT_EQ(server.events(), (std::vector<std::string>{"count 1", "connected", "count 0",
                                                         "count 0", "count 1", "connected"}));
}

}  // namespace
}  // namespace glideon
