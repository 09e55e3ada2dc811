#include <gtest/gtest.h>

#include "core/protocol/volume_update.h"
#include "core/server/web_socket_connection.h"
#include "support/beast_client.h"
#include "support/log_capture.h"
#include "support/running_server.h"

namespace glideon {
namespace {

using testing::WebSocketClient;
using Events = std::vector<std::string>;

const std::string key = "5e6f7a8b";
const std::string socketTarget = "/?key=" + key;

class ClientLifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
    }
    void TearDown() override {
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
    }
    testing::LogCapture log;
};

TEST_F(ClientLifecycle, NewClientIsCountedAnnouncedThenGreetedOnce) {
    std::vector<std::string> order;
    WebSocketServer::addNewClientAction([&](const std::shared_ptr<WebSocketConnection>& client) {
        order.push_back("action");
        client->sendText(makeVolumeUpdate(57));
    });
    testing::RunningServer server(key);
    WebSocketClient client(server.port());
    client.handshake(socketTarget, "WebSocket");  // the header's case does not matter

    boost::system::error_code error;
    EXPECT_EQ(client.read(error), R"({"type":"volume_update","data":{"value":57}})");
    ASSERT_FALSE(error);
    EXPECT_EQ(server.events(), (Events{"count 1", "connected"}));
    EXPECT_EQ(order, std::vector<std::string>{"action"});
    EXPECT_TRUE(log.waitFor("Client connected. Total clients: 1"));

    client.close();
    EXPECT_TRUE(log.waitFor("Client disconnected. Total clients: 0"));
    EXPECT_EQ(server.events(), (Events{"count 1", "connected", "count 0"}));
}

TEST_F(ClientLifecycle, ANewClientActionThatThrowsCostsNeitherTheLoopNorTheClient) {
    WebSocketServer::addNewClientAction(
        [](const std::shared_ptr<WebSocketConnection>&) { throw std::runtime_error("boom"); });
    WebSocketServer::addNewClientAction([](const std::shared_ptr<WebSocketConnection>& client) {
        client->sendText(makeVolumeUpdate(12));
    });
    testing::RunningServer server(key);
    WebSocketClient client(server.port());
    client.handshake(socketTarget);

    // The action after the failing one still runs, and the client stays listed.
    boost::system::error_code error;
    EXPECT_EQ(client.read(error), R"({"type":"volume_update","data":{"value":12}})");
    ASSERT_FALSE(error);
    EXPECT_TRUE(log.waitFor("Error running new-client action: boom"));
    EXPECT_EQ(server.clientCount(), 1U);

    WebSocketClient second(server.port());
    second.handshake(socketTarget);
    EXPECT_EQ(second.read(error), R"({"type":"volume_update","data":{"value":12}})");
    EXPECT_EQ(server.clientCount(), 2U);
}

TEST_F(ClientLifecycle, FramesReachTheDispatcherInOrderAndBadOnesKeepTheConnection) {
    std::vector<std::string> received;
    WebSocketServer::addMessageHandler("note", [&](const boost::json::object& data) {
        received.emplace_back(data.at("n").as_string());
    });
    testing::RunningServer server(key);
    WebSocketClient client(server.port());
    client.handshake(socketTarget);

    client.sendText(R"({"type":"note","data":{"n":"first"}})");
    client.sendBinary(R"({"type":"note","data":{"n":"binary"}})");
    client.sendText("not json");
    client.sendText(R"({"type":"nope","data":{}})");
    client.sendText(R"({"type":"note","data":{"n":"last"}})");
    client.sendText(R"({"type":"sync","data":{}})");  // handled once everything before is
    ASSERT_TRUE(log.waitFor("Unknown message type: sync"));

    EXPECT_EQ(received, (std::vector<std::string>{"first", "last"}));
    int errors = 0;
    for (const auto& line : log.lines()) {
        errors += line.starts_with("Error handling message: ") ? 1 : 0;
    }
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(server.clientCount(), 1U);
}

TEST_F(ClientLifecycle, ProtocolErrorReportsErrorThenEndWithTheSameCount) {
    testing::RunningServer server(key);
    WebSocketClient steady(server.port());
    steady.handshake(socketTarget);
    WebSocketClient faulty(server.port());
    faulty.handshake(socketTarget);
    ASSERT_TRUE(log.waitFor("Client connected. Total clients: 2"));

    // A client frame must be masked; an unmasked one is a protocol violation.
    faulty.writeRaw(std::string("\x81\x02hi", 4));
    boost::system::error_code readError;
    faulty.read(readError);  // the server fails the connection with a close frame
    EXPECT_TRUE(readError);
    ASSERT_TRUE(log.waitFor("Client disconnected. Total clients: 1"));

    EXPECT_EQ(server.events(),
              (Events{"count 1", "connected", "count 2", "connected", "count 1", "count 1"}));
    EXPECT_TRUE(log.containsPrefix("Client error: "));
    EXPECT_EQ(server.clientCount(), 1U);

    // The other client is untouched.
    std::vector<std::string> received;
    server.onLoop([&] {
        WebSocketServer::addMessageHandler("ping",
                                           [&](const auto&) { received.push_back("ping"); });
        return 0;
    });
    steady.sendText(R"({"type":"ping","data":{}})");
    steady.sendText(R"({"type":"sync","data":{}})");
    ASSERT_TRUE(log.waitFor("Unknown message type: sync"));
    EXPECT_EQ(received.size(), 1U);
}

TEST_F(ClientLifecycle, RefusedHandshakesAddNoClient) {
    testing::RunningServer server(key);
    EXPECT_EQ(WebSocketClient(server.port()).refusedHandshakeStatus("/"), 403);
    EXPECT_EQ(WebSocketClient(server.port()).refusedHandshakeStatus("/?key=wrong"), 403);
    EXPECT_EQ(WebSocketClient(server.port()).refusedHandshakeStatus("/web?key=" + key), 200);
    EXPECT_EQ(server.clientCount(), 0U);
    EXPECT_TRUE(server.events().empty());
}

TEST_F(ClientLifecycle, StopClosesEveryClientWithoutStatusCode) {
    testing::RunningServer server(key);
    WebSocketClient first(server.port());
    first.handshake(socketTarget);
    WebSocketClient second(server.port());
    second.handshake(socketTarget);
    ASSERT_TRUE(log.waitFor("Client connected. Total clients: 2"));

    server.stop();
    EXPECT_EQ(server.events(), (Events{"count 1", "connected", "count 2", "connected", "count 0"}));
    EXPECT_TRUE(log.waitFor("WebSocket server stopped"));

    for (auto* client : {&first, &second}) {
        boost::system::error_code error;
        client->read(error);
        EXPECT_EQ(error, testing::websocket::error::closed);
        EXPECT_EQ(client->stream().reason().code, testing::websocket::close_code::none);
    }
    ASSERT_TRUE(log.waitFor("Client disconnected. Total clients: 0", 2));
    EXPECT_EQ(server.events(), (Events{"count 1", "connected", "count 2", "connected", "count 0",
                                       "count 0", "count 0"}));
    EXPECT_EQ(server.clientCount(), 0U);
}

TEST_F(ClientLifecycle, StopWhenStoppedOnlyLogs) {
    testing::RunningServer server(key);
    server.stop();
    log.clear();
    server.stop();
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"WebSocket server is not running, skipping stop."});
    EXPECT_EQ(server.events(), Events{"count 0"});
}

}  // namespace
}  // namespace glideon
