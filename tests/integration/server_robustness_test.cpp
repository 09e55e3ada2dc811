/*
 * Sends a running server malformed, excessive, silent and pipelined traffic over real loopback
 * sockets and checks both its answers and that it goes on serving. Most tests start their own
 * RunningServer and reach it through its port; limits that count per peer are tested by connecting
 * from different loopback addresses. The server runs beside the test's thread, so state that
 * belongs to its loop is touched through onLoop, and effects without an answer to wait for are
 * polled with a bound. The PageFallback fixture at the end covers the page read from disk when the
 * asset map lacks it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/services/mouse_service.h"
#include "support/beast_client.h"
#include "support/log_capture.h"
#include "support/loopback_peer.h"
#include "support/recording_cursor.h"
#include "support/running_server.h"

namespace glideon {
namespace {

using testing::httpRequest;
using testing::rawExchange;

// The truncated request in the table below spells this key out, so the two have to change
// together.
const std::string key = "c0ffee00";

TEST(ServerRobustness, MalformedRequestsGetAClearStatusAndTheServerKeepsServing) {
    testing::RunningServer server(key);
    const auto port = server.port();
    // The 413 case announces 100000 bytes but sends none, so the refusal must come from the header
    // alone. The last request breaks off inside a header line: even with the right key an
    // incomplete request gets 400.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: zz\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /a b HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /web?key=%zz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET t:\x85 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /web?#x HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET http:? HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"GET /web?key=c0ffee00 HTTP/1.1\r\nHost:", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& [request, statusLine] : cases) {
        const std::string answer = rawExchange(port, request);
        // substr copes with an answer shorter than the status line, even an empty one, and the
        // comparison then fails. The request is cut to 60 characters to keep the 20000-byte header
        // out of the message.
        EXPECT_EQ(answer.substr(0, statusLine.size()), statusLine) << request.substr(0, 60);
    }
    EXPECT_EQ(httpRequest(port, "/").status, 200);
}

// Nobody on the network may walk the key space: past its budget a peer is refused without a
// key comparison, even with the right key, while other peers are unaffected.
TEST(ServerRobustness, RefusedRequestsPastThePeersBudgetAreRefusedUnchecked) {
    testing::LogCapture log;
    testing::RunningServer server(key);
    const auto port = server.port();
    const std::string guesser = "127.0.0.2";
    const auto pageStatus = [&](const std::string& tried, const std::string& from) {
        return httpRequest(port, "/web?key=" + tried, {}, from).status;
    };
    // Returns the handshake's status whatever it is: the last use below expects 101, an accepted
    // upgrade.
    const auto upgradeStatus = [&](const std::string& tried, const std::string& from) {
        return testing::WebSocketClient(port, from).refusedHandshakeStatus("/?key=" + tried);
    };

    // Nineteen refusals, one short of the budget of 20, alternating between page and upgrade to
    // show that both draw on the same budget. The tried keys repeat after ten (guess 13 sends
    // 00000003 again), so a repeated wrong key has to count each time.
    for (int guess = 0; guess < 19; ++guess) {
        const std::string tried = "0000000" + std::to_string(guess % 10);
        EXPECT_EQ(guess % 2 == 0 ? pageStatus(tried, guesser) : upgradeStatus(tried, guesser), 403);
    }
    // A right key neither uses up the budget nor resets it: the very next wrong one is still the
    // twentieth.
    EXPECT_EQ(pageStatus(key, guesser), 200) << "within the budget the key is still checked";
    EXPECT_EQ(upgradeStatus("", guesser), 403);  // the twentieth refusal
    EXPECT_EQ(pageStatus(key, guesser), 403);
    EXPECT_EQ(upgradeStatus(key, guesser), 403);
    EXPECT_EQ(server.clientCount(), 0U);

    EXPECT_EQ(httpRequest(port, "/", {}, guesser).status, 200) << "only keyed requests are refused";
    EXPECT_EQ(pageStatus(key, "127.0.0.3"), 200);
    EXPECT_EQ(upgradeStatus(key, "127.0.0.3"), 101);

    int refusalLines = 0;
    for (const auto& line : log.lines()) {
        refusalLines += line.starts_with("Refused request") ? 1 : 0;
    }
    // 22 requests were refused, 19 in the loop and three after it, yet the log gets one line, so
    // guessing cannot flood it.
    EXPECT_EQ(refusalLines, 1);
    EXPECT_EQ(
        log.count("Refused request without the right key from 127.0.0.2 (20 allowed per 60 s)"), 1);
}

// One peer cannot hold more than its share of sockets; past it new ones are closed at once.
TEST(ServerRobustness, OnePeerCannotHoldMoreThanItsShareOfSockets) {
    testing::RunningServer server(key);
    const auto port = server.port();
    const std::string hog = "127.0.0.4";
    std::vector<std::unique_ptr<testing::RawConnection>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<testing::RawConnection>(port, hog));
        // Waiting for the banner proves that the server has taken this session before the next one
        // opens; otherwise the seventeenth might not be the one over the limit.
        ASSERT_TRUE(held.back()->bannerAnswered()) << "session " << i;
    }
    testing::RawConnection refused(port, hog);
    // The result is ignored because the server may already have closed the socket.
    refused.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    bool closed = false;
    // The predicate never holds, so reading goes on until the close, and the empty text shows that
    // not even a status line was sent.
    EXPECT_EQ(refused.readUntil([](const std::string&) { return false; }, closed), "");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(testing::RawConnection(port, "127.0.0.5").bannerAnswered()) << "another peer";

    // A closed session gives its place back once the server has seen the close.
    held.front()->close();
    bool servedAgain = false;
    // The server notices the close in its own time, so the new connection is retried, with at
    // least 5 s of pauses (100 * 50 ms) before giving up. Each attempt is a temporary and does not
    // stay open.
    for (int attempt = 0; attempt < 100 && !servedAgain; ++attempt) {
        servedAgain = testing::RawConnection(port, hog).bannerAnswered();
        if (!servedAgain) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(servedAgain);
}

// A socket that has sent nothing is closed long before the header time runs out; one that
// has begun its request keeps that time.
TEST(ServerRobustness, ASilentSocketIsClosedSoonWhileASlowRequestIsStillAnswered) {
    testing::RunningServer server(key);
    testing::RawConnection silent(server.port());
    testing::RawConnection slow(server.port());
    // The header is left unfinished on purpose: these first bytes are what sets this socket apart
    // from the silent one.
    ASSERT_TRUE(slow.write("GET / HTTP/1.1\r\n"));

    bool closed = false;
    silent.readUntil([](const std::string&) { return false; }, closed, std::chrono::seconds(15));
    EXPECT_TRUE(closed) << "a socket that never sent a byte is still open after 15 s";

    // Sent after the silent socket's close, so the slow request has by now waited through the
    // whole time allowed to a silent one.
    ASSERT_TRUE(slow.write("Host: x\r\n\r\n"));
    // The connection stays open after the answer, so reading stops at the end of the banner text
    // instead of waiting for a close.
    const auto answer = slow.readUntil(
        [](const std::string& text) { return text.ends_with("Server is running"); }, closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK")) << answer;
}

// Sockets that never send a byte, from more addresses than it takes to fill the share of
// unproven sockets, must not keep a phone out: the oldest of them makes room for it.
TEST(ServerRobustness, APhoneConnectsAndMovesThePointerDuringAFloodOfSilentSockets) {
    WebSocketServer::clearMessageHandlers();
    testing::RunningServer server(key);
    const auto cursor = std::make_shared<testing::RecordingCursor>();
    // Runs on the server's loop, as do the shutdown and the reads of `calls` below, so the test's
    // thread does not race with the service.
    server.onLoop([&] { MouseService::initialize(server.context(), cursor); });
    // A scope guard: shared_ptr calls its deleter even for a null pointer. Being declared after
    // `server`, it runs first, while the loop is still there for the shutdown, and also when the
    // test leaves early.
    const std::shared_ptr<void> pointerService(nullptr, [&](void*) {
        server.onLoop([] { MouseService::shutdown(); });
        WebSocketServer::clearMessageHandlers();
    });
    const auto port = server.port();

    std::vector<std::unique_ptr<testing::RawConnection>> flood;
    for (std::size_t peer = 0; peer < 16; ++peer) {
        // 16 peers with 16 sockets each make 256 connections. Every peer stays exactly at its own
        // share, so the limit per peer does not turn any of them away.
        for (int socket = 0; socket < 16; ++socket) {
            flood.push_back(std::make_unique<testing::RawConnection>(
                port, testing::loopbackPeerAddress(7, peer)));
        }
    }
    // An address outside the flood's group, so the phone's own share of sockets is untouched.
    testing::WebSocketClient phone(port, testing::loopbackPeerAddress(8, 0));
    phone.handshake("/?key=" + key);
    phone.sendText(R"({"type":"mouse_move","data":{"deltaX":5,"deltaY":-3}})");

    const auto moved = [&] {
        // The deltas 5 and -3 take a pointer at 500, 400 to 505, 397.
        return server.onLoop([&] { return std::ranges::count(cursor->calls, "set 505 397") == 1; });
    };
    for (int attempt = 0; attempt < 500 && !moved(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(moved());
    // The silent sockets do not count as clients; the upgraded phone does.
    EXPECT_EQ(server.clientCount(), 1U);
}

TEST(ServerRobustness, KeepAliveServesSeveralRequestsOnOneConnection) {
    testing::RunningServer server(key);
    // Both requests go out in one write. The first relies on HTTP/1.1 keeping the connection open
    // by default, the second asks for the close that ends the exchange. Lacking a key, the second
    // gets 403, which tells the two answers apart.
    const std::string two =
        "GET / HTTP/1.1\r\nHost: x\r\n\r\nGET /web HTTP/1.1\r\nHost: x\r\nConnection: "
        "close\r\n\r\n";
    const std::string answer = rawExchange(server.port(), two);
    EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_NE(answer.find("HTTP/1.1 403 Forbidden"), std::string::npos);
}

TEST(ServerRobustness, HeadAnswersCarryNoBody) {
    const AssetMap assets{{"assets/web_assets/index.html", "<p>the page</p>"}};
    WebSocketServerOptions options;
    // The options hold a pointer, so the map must outlive the server; it is declared first for
    // that reason.
    options.assets = &assets;
    testing::RunningServer server(key, options);
    const std::string answer = rawExchange(
        server.port(),
        "HEAD /web?key=" + key + " HTTP/1.1\r\nHost: x\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n");
    // The second status line right after the first blank line proves that nothing was sent between
    // them. Content-Length still gives the 15 bytes a GET would carry.
    const auto second = answer.find("\r\n\r\nHTTP/1.1 200 OK");
    ASSERT_NE(second, std::string::npos) << answer;
    EXPECT_NE(answer.substr(0, second).find("Content-Length: 15"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("the page"), std::string::npos) << answer;
    EXPECT_TRUE(answer.ends_with("Glideon WebSocket Server is running")) << answer;
}

TEST(ServerRobustness, BindFailureIsLoggedAndReported) {
    testing::RunningServer first(key);
    // Installed after the first server has started, so that the single line expected below can
    // come from the second.
    testing::LogCapture log;
    WebSocketServerOptions options;
    options.address = "127.0.0.1";
    options.port = first.port();
    boost::asio::io_context context;
    WebSocketServer second(context, nullptr, nullptr, key, options);
    std::error_code result;
    second.start([&](std::error_code error) { result = error; });
    // Returns once the failed start has left the loop without work. `result` begins as no error,
    // so a callback that never ran would fail the next check.
    context.run();
    EXPECT_EQ(result, std::errc::address_in_use);
    EXPECT_FALSE(second.isRunning());
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_TRUE(log.lines()[0].starts_with("Error starting WebSocket server: ")) << log.lines()[0];
    EXPECT_EQ(httpRequest(first.port(), "/").status, 200);
}

// Serves the page with an empty asset map, so that each request has to fall back to files below a
// temporary root.
class PageFallback : public ::testing::Test {
  protected:
    void SetUp() override {
        root =
            std::filesystem::temp_directory_path() /
            ("glideon-page-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an interrupted run may have left; a stale page would spoil the test that
        // expects none.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "assets/web_assets");
        options.assets = &noAssets;
        options.pageFileRoot = root;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Requests the page once, hands its body back through `body` and returns the log without the
    // trace line. What remains is loading, first error, second attempt and, at index 3, the
    // outcome.
    std::vector<std::string> pageLog(std::string& body) {
        testing::RunningServer server(key, options);
        testing::LogCapture log;
        const auto result = httpRequest(server.port(), "/web?key=" + key);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.contentType, "text/html; charset=utf-8");
        body = result.body;
        auto lines = log.lines();
        // The trace's form is the runtime's; only its presence is fixed.
        EXPECT_GE(lines.size(), 3U);
        EXPECT_TRUE(lines.size() >= 3 && lines[2].starts_with("Stack trace: "));
        // A failed EXPECT does not end the function, so the size is checked again before erasing.
        if (lines.size() >= 3) {
            lines.erase(lines.begin() + 2);
        }
        return lines;
    }

    const AssetMap noAssets;
    std::filesystem::path root;
    WebSocketServerOptions options;
};

TEST_F(PageFallback, ServesThePageFileWhenTheAssetIsMissing) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // request.
    std::ofstream(root / "assets/web_assets/index.html") << "<p>from disk</p>";
    std::string body;
    EXPECT_EQ(pageLog(body),
              (std::vector<std::string>{
                  "Loading HTML file from assets/web_assets/index.html",
                  "Error reading HTML file: asset not found: assets/web_assets/index.html",
                  "Trying alternative file system approach",
                  "HTML file loaded from file system successfully"}));
    EXPECT_EQ(body, "<p>from disk</p>");
}

TEST_F(PageFallback, SaysFileNotFoundWhenNeitherExists) {
    std::string body;
    const auto lines = pageLog(body);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[3], "HTML file not found in file system either");
    EXPECT_EQ(body, "Error loading page - File not found");
}

TEST_F(PageFallback, NamesTheFirstErrorWhenTheFileCannotBeRead) {
    // A directory in the file's place exists but cannot be read as a file, which leads to the read
    // error instead of "not found". The log then names this second error, while the body keeps the
    // first.
    std::filesystem::create_directories(root / "assets/web_assets/index.html");
    std::string body;
    const auto lines = pageLog(body);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_TRUE(lines[3].starts_with("Alternative approach also failed: ")) << lines[3];
    EXPECT_EQ(body, "Error loading page: asset not found: assets/web_assets/index.html");
}

}  // namespace
}  // namespace glideon
