/*
 * Drives the connection provider on an io_context that the test runs by hand, with a supplied list
 * of network interfaces in place of the machine's own. The provider lists the interfaces on that
 * loop, picks an address, puts it in its URL and snapshot and notifies its listeners; starting and
 * stopping the server takes the same path. All this happens inside runUntil, on the test's thread,
 * so plain variables are enough for callbacks. Only what the phone threads share is atomic or
 * passed through a promise. Nothing makes progress unless a test runs the loop.
 */
#include "core/connection/connection_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <chrono>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support/beast_client.h"
#include "support/log_capture.h"

namespace glideon {
namespace {

using platform::NetworkInterface;

// Passed to the provider as a function, since it asks for the list again whenever it looks for the
// address.
std::vector<NetworkInterface> homeNetwork() {
    return {{"Wi-Fi", {{true, "192.168.1.23", false}}}};
}

// With port 0 the system picks a free port, so tests do not collide; the number is read from
// boundPort() after the start.
WebSocketServerOptions loopbackAnyPort() {
    WebSocketServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    return options;
}

class ConnectionProviderTest : public ::testing::Test {
  protected:
    // Runs the loop until `done` holds (bounded, so a fault fails instead of hanging).
    template <typename Condition>
    bool runUntil(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // Runs at most one handler and waits at most 20 ms, so a condition that depends on
            // another thread or on the clock is looked at again soon. The context needs pending
            // work: once it runs dry it stops, and further calls return without running anything.
            context.run_one_for(std::chrono::milliseconds(20));
        }
        // Asked once more, so that a condition met by the last handler before the deadline still
        // counts.
        return done();
    }

    // Providers are locals of the test bodies, so they are destroyed before the context they work
    // on.
    boost::asio::io_context context;
    testing::LogCapture log;
};

TEST_F(ConnectionProviderTest, KeyAtOnceAddressLater) {
    // The URL carries the port the server is configured with (never started here).
    auto options = loopbackAnyPort();
    options.port = 8181;
    ConnectionProvider provider(context, nullptr, homeNetwork, options);
    int notifications = 0;
    provider.addListener([&] { ++notifications; });

    EXPECT_TRUE(std::regex_match(provider.connectionKey(), std::regex("[0-9a-f]{8}")));
    // The address is found on the loop, which has not run yet, so until then the URL has an empty
    // host.
    EXPECT_EQ(provider.localIp(), "");
    EXPECT_EQ(provider.getQrCodeUrl(), "http://:8181/web?key=" + provider.connectionKey());

    ASSERT_TRUE(runUntil([&] { return notifications == 1; }));
    EXPECT_EQ(provider.getQrCodeUrl(),
              "http://192.168.1.23:8181/web?key=" + provider.connectionKey());
    // Without certificates nothing is offered over https.
    EXPECT_EQ(provider.snapshot().secureUrl, "");
    EXPECT_EQ(provider.snapshot().caFingerprint, "");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Selected real local IP: 192.168.1.23 (Interface: Wi-Fi)"});

    ConnectionProvider another(context, nullptr, homeNetwork, loopbackAnyPort());
    // Eight hex digits allow 16^8, about 4.3 billion, keys, so two equal ones would point to a
    // fixed key and not to chance.
    EXPECT_NE(another.connectionKey(), provider.connectionKey()) << "keys are drawn anew";
}

TEST_F(ConnectionProviderTest, FailedListingFallsBackToLoopback) {
    ConnectionProvider provider(
        context, nullptr,
        []() -> std::vector<NetworkInterface> { throw std::runtime_error("no netlink"); },
        loopbackAnyPort());
    int notifications = 0;
    provider.addListener([&] { ++notifications; });
    // The exception does not escape into the loop: it becomes a log line and the loopback address,
    // and listeners are notified as for a found address.
    ASSERT_TRUE(runUntil([&] { return notifications == 1; }));
    EXPECT_EQ(provider.localIp(), "127.0.0.1");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Error detecting local IP: no netlink"});
}

TEST_F(ConnectionProviderTest, StartsOnceCountsClientsAndStops) {
    ConnectionProvider provider(context, nullptr, homeNetwork, loopbackAnyPort());
    std::vector<std::string> seen;
    // Records the state as a listener sees it at that moment, so the list checks both the order of
    // notifications and the values readable during each one.
    provider.addListener([&] {
        seen.push_back((provider.isRunning() ? "running " : "stopped ") +
                       std::to_string(provider.clientCount()));
    });
    provider.setOnNewConnection([&] { seen.push_back("new connection"); });

    bool started = false;
    provider.startServer([&] { started = true; });
    ASSERT_TRUE(runUntil([&] { return started; }));
    EXPECT_TRUE(provider.isRunning());
    // The port it is bound to, which the snapshot and the URL carry as well.
    const std::string where = "192.168.1.23:" + std::to_string(provider.server().boundPort());
    // No waiting time is given: the line must already be there when the start's callback has run.
    EXPECT_TRUE(log.waitFor("Server started on " + where, 1, std::chrono::seconds(0)));
    EXPECT_EQ(provider.snapshot().url, "http://" + where + "/web?key=" + provider.connectionKey());

    bool again = false;
    // A second start still calls its callback, but must add nothing to the list of notifications.
    const auto before = seen.size();
    provider.startServer([&] { again = true; });
    ASSERT_TRUE(runUntil([&] { return again; }));
    EXPECT_EQ(seen.size(), before) << "a second start notifies nobody";

    std::atomic<bool> clientDone = false;
    const auto port = provider.server().boundPort();
    const auto key = provider.connectionKey();
    // The client blocks while it waits for the server, and the server works on the loop that this
    // thread runs, so the client needs a thread of its own.
    std::thread phone([&] {
        testing::WebSocketClient client(port);
        client.handshake("/?key=" + key);
        client.close();
        clientDone = true;
    });
    // The count is 0 before the phone arrives as well, so clientDone is needed to tell "gone
    // again" from "not here yet".
    ASSERT_TRUE(runUntil([&] { return clientDone && provider.clientCount() == 0; }));
    phone.join();

    bool stopped = false;
    provider.stopServer([&] { stopped = true; });
    ASSERT_TRUE(runUntil([&] { return stopped; }));
    // Address found, server started, client in, client out, the server's own report of 0
    // while stopping, then the provider's notification after the stop.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"stopped 0", "running 0", "running 1", "new connection",
                                        "running 0", "running 0", "stopped 0"}));
}

TEST_F(ConnectionProviderTest, BindFailureLeavesItStopped) {
    // This acceptor holds its port for the whole test, so the server's attempt to bind the same
    // one fails.
    boost::asio::ip::tcp::acceptor taken(context, testing::loopback(0));
    auto options = loopbackAnyPort();
    options.port = taken.local_endpoint().port();
    ConnectionProvider provider(context, nullptr, homeNetwork, options);
    int notifications = 0;
    provider.addListener([&] { ++notifications; });
    bool attempted = false;
    provider.startServer([&] { attempted = true; });
    // The callback runs after a failed start too; it says that the attempt is over, and
    // isRunning() tells how it went.
    ASSERT_TRUE(runUntil([&] { return attempted; }));
    EXPECT_FALSE(provider.isRunning());
    EXPECT_EQ(notifications, 2) << "one for the address, one for the failed start";
    EXPECT_TRUE(log.containsPrefix("Error starting WebSocket server: "));
    EXPECT_TRUE(log.containsPrefix("Error starting server: "));
}

// A laptop that wakes on another network: the address is looked for again, a change is logged
// and notified with the new URL, and a phone connected before it goes on being served.
TEST_F(ConnectionProviderTest, FollowsTheAddressToAnotherNetworkAndKeepsServingPhones) {
    std::vector<NetworkInterface> network = homeNetwork();  // listed on the loop: this thread
    int listings = 0;
    // The lambda captures the list by reference, so assigning to it later plays the move to
    // another network. Checks are 10 ms apart to keep the test short.
    ConnectionProvider provider(
        context, nullptr,
        [&] {
            ++listings;
            return network;
        },
        loopbackAnyPort(), std::chrono::milliseconds(10));
    std::vector<std::string> urls;
    provider.addListener([&] { urls.push_back(provider.snapshot().url); });
    int probes = 0;
    WebSocketServer::addMessageHandler("probe", [&](const boost::json::object&) { ++probes; });

    bool started = false;
    provider.startServer([&] { started = true; });
    ASSERT_TRUE(runUntil([&] { return started && provider.localIp() == "192.168.1.23"; }));
    const auto port = provider.server().boundPort();
    const std::string key = provider.connectionKey();

    // Holds the phone back until the new address has been seen, so its message is certain to be
    // sent after the change.
    std::promise<void> movedPromise;
    std::future<void> moved = movedPromise.get_future();
    std::atomic<bool> connected = false;
    std::atomic<bool> phoneDone = false;
    std::thread phone([&] {
        // An exception that leaves a thread's function ends the program. A failure is swallowed
        // here and shows up below, as a phone that never counted or a probe that never came.
        try {
            testing::WebSocketClient client(port);
            client.handshake("/?key=" + key);
            connected = true;
            // Limited to ten seconds, so the thread goes on to its end even if the change never
            // comes.
            if (moved.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
                client.sendText(R"({"type":"probe","data":{}})");
            }
            boost::system::error_code error;
            client.read(error);  // until the test's stop closes it
        } catch (const std::exception&) {
        }
        phoneDone = true;
    });
    const bool phoneIn = runUntil([&] { return connected && provider.clientCount() == 1; });

    // Nothing changes: the checks go on without a line or a notification.
    log.clear();
    const auto urlsBefore = urls.size();
    const int listed = listings;
    // Three more listings prove that the checks ran; without them, silence could also mean that
    // nothing was looked at.
    const bool checkedQuietly = runUntil([&] { return listings >= listed + 3; });
    const auto quietLines = log.lines();
    const auto quietUrls = urls.size() - urlsBefore;

    network = {{"Ethernet", {{true, "10.0.0.7", false}}}};
    const bool followed = runUntil([&] { return provider.localIp() == "10.0.0.7"; });
    movedPromise.set_value();
    // The handler runs on this thread inside runUntil, so the counter needs no atomic.
    const bool served = runUntil([&] { return probes == 1; });
    const int clientsAfter = provider.clientCount();
    // Copied before the stop adds lines of its own.
    const auto changeLines = log.lines();

    bool stopped = false;
    provider.stopServer([&] { stopped = true; });
    runUntil([&] { return stopped && phoneDone; });  // the close needs the loop
    // No ASSERT stands between the start of the thread and this join, because an early return
    // would destroy a joinable thread and end the program. Results are kept in variables and
    // checked below.
    phone.join();
    // The handler captures a local counter by reference, so it is removed before the test returns.
    WebSocketServer::clearMessageHandlers();

    ASSERT_TRUE(phoneIn);
    EXPECT_TRUE(checkedQuietly) << "the address is not looked for again";
    EXPECT_EQ(quietLines, std::vector<std::string>{});
    EXPECT_EQ(quietUrls, 0u);
    ASSERT_TRUE(followed);
    EXPECT_EQ(changeLines,
              (std::vector<std::string>{"Selected real local IP: 10.0.0.7 (Interface: Ethernet)",
                                        "Local IP changed from 192.168.1.23 to 10.0.0.7"}));
    // The first URL notified after the quiet phase has the new address with the old port and key:
    // the server was not restarted.
    EXPECT_EQ(urls.at(urlsBefore), "http://10.0.0.7:" + std::to_string(port) + "/web?key=" + key);
    EXPECT_TRUE(served) << "the phone connected before the change is no longer served";
    EXPECT_EQ(clientsAfter, 1);
}

// Where the system reports changes, nothing is listed while the network is quiet, and a burst
// of changes is followed by one listing that finds the new address.
TEST_F(ConnectionProviderTest, WithAChangeWatchTheAddressIsListedOnlyAfterChanges) {
    struct FakeWatch : platform::NetworkChangeWatch {};
    std::function<void()> reportChange;
    std::vector<NetworkInterface> network = homeNetwork();
    int listings = 0;
    ConnectionProvider provider(
        context, nullptr,
        [&] {
            ++listings;
            return network;
        },
        loopbackAnyPort(), std::chrono::milliseconds(10),
        [&](boost::asio::io_context&, std::function<void()> changed) {
            // Keeping the callback lets the test play the system's part. The watch is asked for
            // during construction, which is why the callback can be checked right afterwards.
            reportChange = std::move(changed);
            return std::make_unique<FakeWatch>();
        });
    ASSERT_TRUE(reportChange);
    // Nothing else keeps the loop busy between the changes.
    const auto busy = boost::asio::make_work_guard(context);
    ASSERT_TRUE(runUntil([&] { return provider.localIp() == "192.168.1.23"; }));
    EXPECT_EQ(listings, 1);

    // Far longer than the polling interval given: no listing without a change.
    const auto quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // The loop runs for 300 ms, thirty times the 10 ms interval, so polling would show up as extra
    // listings.
    runUntil([&] { return std::chrono::steady_clock::now() > quietUntil; });
    EXPECT_EQ(listings, 1) << "polled though the system reports changes";

    network = {{"Ethernet", {{true, "10.0.0.7", false}}}};
    // Three reports in a row, with no loop run in between, form one burst.
    for (int i = 0; i < 3; ++i) {
        reportChange();
    }
    EXPECT_TRUE(runUntil([&] { return provider.localIp() == "10.0.0.7"; }));
    const auto settledUntil =
        std::chrono::steady_clock::now() + ConnectionProvider::kAddressChangeSettle * 2;
    // Twice the settling time passes, so a second listing caused by the same burst would have
    // happened by now. The total of 2 is the first listing plus one for the burst.
    runUntil([&] { return std::chrono::steady_clock::now() > settledUntil; });
    EXPECT_EQ(listings, 2) << "one listing per burst of changes";
}

// A check that cannot list the interfaces keeps the address it has and says so once.
TEST_F(ConnectionProviderTest, AFailingCheckKeepsTheAddressAndSaysSoOnce) {
    int listings = 0;
    bool failing = false;
    ConnectionProvider provider(
        context, nullptr,
        [&] {
            ++listings;
            if (failing) {
                throw std::runtime_error("netlink gone");
            }
            return homeNetwork();
        },
        loopbackAnyPort(), std::chrono::milliseconds(10));
    ASSERT_TRUE(runUntil([&] { return provider.localIp() == "192.168.1.23"; }));
    int notifications = 0;
    // Added after the first address was found, so it counts only notifications from the failing
    // phase.
    provider.addListener([&] { ++notifications; });

    log.clear();
    failing = true;
    const int listed = listings;
    // At least three checks fail in a row, yet only the first may leave a line, and none may
    // notify or replace the address with the loopback one.
    ASSERT_TRUE(runUntil([&] { return listings >= listed + 3; }));
    EXPECT_EQ(provider.localIp(), "192.168.1.23");
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Error checking local IP: netlink gone"});
}

}  // namespace
}  // namespace glideon
