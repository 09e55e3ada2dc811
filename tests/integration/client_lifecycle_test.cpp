/*
 * Connects real WebSocket and raw TCP clients to a server on the loopback address and checks what
 * its owner hears, what is logged and what the clients receive. A client that passes the handshake
 * is counted, announced through the connected callback and then handed to the new-client actions;
 * its frames go to the handlers registered by type, and its end is counted again. The server works
 * on a loop in another thread, so the tests wait for a log line or a client's read before they
 * look at shared results. Handlers and actions are static, so the fixture clears them around each
 * test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/loop/core_loop.h"
#include "core/protocol/volume_update.h"
#include "core/server/web_socket_connection.h"
#include "support/beast_client.h"
#include "support/log_capture.h"
#include "support/running_server.h"

namespace glideon {
namespace {

using testing::WebSocketClient;
using Events = std::vector<std::string>;

// Defined before socketTarget, which is built from it: globals in one source file are initialised
// in the order they are written.
const std::string key = "5e6f7a8b";
const std::string socketTarget = "/?key=" + key;

class ClientLifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
    }
    // Handlers and actions capture locals of the test body by reference, so they must not stay
    // registered for the next test.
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
    // The text was sent by the action, so once it has arrived the action has run, and the events
    // and the order vector can be compared without further waiting.
    EXPECT_EQ(client.read(error), R"({"type":"volume_update","data":{"value":57}})");
    ASSERT_FALSE(error);
    EXPECT_EQ(server.events(), (Events{"count 1", "connected"}));
    EXPECT_EQ(order, std::vector<std::string>{"action"});
    EXPECT_TRUE(log.waitFor("Client connected. Total clients: 1"));

    client.close();
    EXPECT_TRUE(log.waitFor("Client disconnected. Total clients: 0"));
    // A client that leaves adds one count and nothing else; "connected" is reported for arrivals
    // only.
    EXPECT_EQ(server.events(), (Events{"count 1", "connected", "count 0"}));
}

TEST_F(ClientLifecycle, ANewClientActionThatThrowsCostsNeitherTheLoopNorTheClient) {
    // Registered first, so that the second action runs only if the exception is caught for each
    // action separately.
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

    // A second client shows that the loop is still accepting connections and that the list of
    // actions survived the exception.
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
    // Valid JSON of a known type, but in a binary frame: it must not reach the handler, so
    // "binary" is missing from the expected list.
    client.sendBinary(R"({"type":"note","data":{"n":"binary"}})");
    client.sendText("not json");
    client.sendText(R"({"type":"nope","data":{}})");
    client.sendText(R"({"type":"note","data":{"n":"last"}})");
    client.sendText(R"({"type":"sync","data":{}})");  // handled once everything before is
    // Frames are handled in order, so when this line appears the earlier ones are done and the
    // received vector is no longer being written.
    ASSERT_TRUE(log.waitFor("Unknown message type: sync"));

    EXPECT_EQ(received, (std::vector<std::string>{"first", "last"}));
    int errors = 0;
    for (const auto& line : log.lines()) {
        errors += line.starts_with("Error handling message: ") ? 1 : 0;
    }
    // One error for the binary frame and one for the text that is not JSON. The unknown type
    // "nope" is not among them; like "sync", it is logged as an unknown message type.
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

    // Two arrivals give the first four events. The failing client then reports twice: the error
    // takes it off the list, giving 1, and the end of its connection repeats the same 1 instead of
    // counting down to 0.
    EXPECT_EQ(server.events(),
              (Events{"count 1", "connected", "count 2", "connected", "count 1", "count 1"}));
    EXPECT_TRUE(log.containsPrefix("Client error: "));
    EXPECT_EQ(server.clientCount(), 1U);

    // The other client is untouched.
    std::vector<std::string> received;
    // The server is already running, so the handler is added on the loop's thread, where messages
    // are dispatched, and not from the test's thread.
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
    // A missing key and a wrong one are both refused with 403. The right key on "/web" gives 200,
    // an ordinary page in place of an upgrade. Each attempt uses a connection of its own.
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
    // The stop reports 0 once by itself, without waiting for the clients to take part in the
    // close.
    EXPECT_EQ(server.events(), (Events{"count 1", "connected", "count 2", "connected", "count 0"}));
    EXPECT_TRUE(log.waitFor("WebSocket server stopped"));

    for (auto* client : {&first, &second}) {
        boost::system::error_code error;
        // The clients' own side of the close happens in this read, so the server logs their
        // disconnection only after it.
        client->read(error);
        EXPECT_EQ(error, testing::websocket::error::closed);
        // The code "none" means that the close frame arrived without a status code.
        EXPECT_EQ(client->closeReason().code, testing::websocket::close_code::none);
    }
    // Waits for two such lines, one per client. Each client's end reports a count of its own, and
    // as the list is already empty, both say 0.
    ASSERT_TRUE(log.waitFor("Client disconnected. Total clients: 0", 2));
    EXPECT_EQ(server.events(), (Events{"count 1", "connected", "count 2", "connected", "count 0",
                                       "count 0", "count 0"}));
    EXPECT_EQ(server.clientCount(), 0U);
}

// Binding to port 0 makes the system pick a free port. The probe closes on return, which leaves
// that number for the server; the test needs a fixed one because it restarts the server on the
// same port.
std::uint16_t freeLoopbackPort() {
    boost::asio::io_context context;
    testing::tcp::acceptor probe(context, testing::loopback(0));
    return probe.local_endpoint().port();
}

TEST_F(ClientLifecycle, StopClosesHttpSessionsSoNoClientJoinsAStoppedOrRestartedServer) {
    testing::RunningServer server(key, {}, freeLoopbackPort());
    const auto port = server.port();
    // This connection has had one plain request answered and stays open, so the server could still
    // take an upgrade on it.
    testing::RawConnection keptAlive(port);
    ASSERT_TRUE(keptAlive.bannerAnswered());
    // The blank line that ends a request header is held back, so the server is still waiting in
    // the middle of this request when it is stopped.
    testing::RawConnection halfSent(port);
    ASSERT_TRUE(halfSent.write("GET " + socketTarget + " HTTP/1.1\r\nHost: x\r\n"));
    WebSocketClient listed(port);
    listed.handshake(socketTarget);
    ASSERT_TRUE(log.waitFor("Client connected. Total clients: 1"));

    server.stop();
    boost::system::error_code error;
    listed.read(error);
    EXPECT_EQ(error, testing::websocket::error::closed);
    ASSERT_TRUE(log.waitFor("Client disconnected. Total clients: 0"));

    // An upgrade that arrives after the stop on either connection finds it closed.
    const std::string upgrade =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    // The result is not checked here: the server may have closed the connection already, in which
    // case the write can fail.
    keptAlive.write("GET " + socketTarget + " HTTP/1.1\r\nHost: x\r\n" + upgrade);
    halfSent.write(upgrade);
    for (auto* connection : {&keptAlive, &halfSent}) {
        bool closed = false;
        // The condition is never true, so reading goes on until the connection closes. An empty
        // answer means that the server sent not even an error response.
        const auto answer = connection->readUntil([](const std::string&) { return false; }, closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer, "");
    }

    // The same port serves again, and lists its own clients only.
    ASSERT_FALSE(server.start());
    WebSocketClient fresh(port);
    fresh.handshake(socketTarget);
    // The log still holds the same line from before the stop, so the new client is known by the
    // second occurrence.
    ASSERT_TRUE(log.waitFor("Client connected. Total clients: 1", 2));
    EXPECT_EQ(server.clientCount(), 1U);
    // The two zeros are the stop's own report and the end of the listed client. The fresh client
    // then starts again at 1, so nothing was carried over.
    EXPECT_EQ(server.events(),
              (Events{"count 1", "connected", "count 0", "count 0", "count 1", "connected"}));
}

// The server's owner may fail inside its callbacks; that is logged and costs nothing else.
TEST_F(ClientLifecycle, ClientCallbacksThatThrowCostNeitherTheLoopNorTheClient) {
    std::vector<std::string> received;
    WebSocketServer::addMessageHandler("note", [&](const boost::json::object& data) {
        received.emplace_back(data.at("n").as_string());
    });
    // Loop and server are put together by hand here, because this test needs callbacks of its own
    // that throw.
    CoreLoop loop;
    WebSocketServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    auto server = std::make_unique<WebSocketServer>(
        loop.context(), [](int) { throw std::runtime_error("count refused"); },
        [] { throw std::logic_error("greeting refused"); }, key, options);
    // The promise carries the result from the loop's thread to this one. An error code of zero
    // converts to false, so ASSERT_FALSE means that the server has started.
    std::promise<std::error_code> started;
    loop.post([&] { server->start([&](std::error_code result) { started.set_value(result); }); });
    ASSERT_FALSE(started.get_future().get());
    // Port 0 was asked for, so the real number exists only after the start, and it is read on the
    // loop's thread.
    const auto port = loop.runAndWait([&] { return server->boundPort(); });

    WebSocketClient client(port);
    client.handshake(socketTarget);
    client.sendText(R"({"type":"note","data":{"n":"still heard"}})");
    client.sendText(R"({"type":"sync","data":{}})");
    // The message comes after both callbacks have thrown, so its arrival shows that the client was
    // kept and is still being read.
    ASSERT_TRUE(log.waitFor("Unknown message type: sync"));
    EXPECT_EQ(received, std::vector<std::string>{"still heard"});
    EXPECT_EQ(log.count("Error in client count callback: count refused"), 1);
    EXPECT_EQ(log.count("Error in client connected callback: greeting refused"), 1);
    EXPECT_EQ(log.count("Client connected. Total clients: 1"), 1);
    EXPECT_EQ(loop.runAndWait([&] { return server->clientCount(); }), 1U);

    client.close();
    EXPECT_TRUE(log.waitFor("Client disconnected. Total clients: 0"));
    // The count callback has failed once for the arrival and once for the departure, and neither
    // kept the client on the list or off it.
    EXPECT_EQ(log.count("Error in client count callback: count refused"), 2);
    EXPECT_EQ(testing::httpRequest(port, "/").status, 200);
    // The server is destroyed on the thread that runs its handlers, so none of them can be running
    // at that moment. The 0 is only a value for runAndWait to return.
    loop.runAndWait([&] {
        server.reset();
        return 0;
    });
}

TEST_F(ClientLifecycle, StopWhenStoppedOnlyLogs) {
    testing::RunningServer server(key);
    server.stop();
    log.clear();
    server.stop();
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"WebSocket server is not running, skipping stop."});
    // The first stop reports a count of 0 even though no client ever came; the second reports
    // nothing.
    EXPECT_EQ(server.events(), Events{"count 0"});
}

// A phone that vanished without closing (it reads nothing, so it answers no ping) is dropped
// after 30 s of silence; one that answers the pings stays, though it sends nothing either.
TEST_F(ClientLifecycle, APhoneThatAnswersNoPingIsDroppedAfterThirtySeconds) {
    testing::RunningServer server(key);
    const auto start = std::chrono::steady_clock::now();  // the silence starts after this
    WebSocketClient vanished(server.port());
    vanished.handshake(socketTarget);
    WebSocketClient answering(server.port());
    answering.handshake(socketTarget);
    // Reading answers the server's pings; the read ends when the server stops.
    std::thread reader([&] {
        boost::system::error_code error;
        answering.read(error);
    });

    // The wait lasts up to 45 seconds, which leaves 15 beyond the expected 30 before the test
    // gives up.
    const bool dropped = log.waitFor("Client error: The socket was closed due to a timeout", 1,
                                     std::chrono::seconds(45));
    const auto silence = std::chrono::steady_clock::now() - start;
    // Taken before the stop, which brings the count down to 0 in any case.
    const auto clients = server.clientCount();
    // Stopping closes the answering client, which ends the read in its thread; without that the
    // join would wait for ever.
    server.stop();
    reader.join();

    // A failed ASSERT returns from the test, so it comes after the join: destroying a thread that
    // is still joinable ends the whole program.
    ASSERT_TRUE(dropped);
    EXPECT_GE(silence, std::chrono::seconds(30));
    EXPECT_EQ(clients, 1U) << "the phone that answers the pings was dropped too";
}

}  // namespace
}  // namespace glideon
