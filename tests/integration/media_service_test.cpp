#include "core/services/media_service.h"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <thread>

#include "core/server/web_socket_server.h"
#include "support/beast_client.h"
#include "support/log_capture.h"
#include "support/recording_media_control.h"
#include "support/running_server.h"

namespace glideon {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;
using Lines = std::vector<std::string>;

// The service on a real loop with its real 50 ms timer; only the system's keys and volume
// are a stand-in.
class MediaServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
        MediaService::initialize(context, media);
    }
    void TearDown() override {
        MediaService::shutdown();
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
    }

    // Runs the loop for `period`: timers that come due in it fire.
    void runFor(std::chrono::milliseconds period) {
        context.restart();
        context.run_for(period);
    }

    void send(const std::string& frame) { WebSocketServer::_handleMessage(frame, FrameKind::Text); }
    void setVolume(std::int64_t value) {
        send(R"({"type":"media_control","data":{"action":"volume","value":)" +
             std::to_string(value) + "}}");
    }

    // The volume that getCurrentVolume yields, and how many times it yielded.
    std::pair<std::int64_t, int> currentVolume() {
        std::int64_t volume = -1;
        int yields = 0;
        MediaService::getCurrentVolume([&](std::int64_t value) {
            volume = value;
            ++yields;
        });
        runFor(20ms);
        return {volume, yields};
    }

    boost::asio::io_context context;
    std::shared_ptr<testing::RecordingMediaControl> media =
        std::make_shared<testing::RecordingMediaControl>(context);
    testing::LogCapture log;
};

TEST_F(MediaServiceTest, ActionsPressTheirKeysAtOnce) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"("action":"next")", "key 0xB0"},
        {R"("action":"previous")", "key 0xB1"},
        {R"("action":"volume_up")", "key 0xAF"},
        {R"("action":"volume_down")", "key 0xAE"},
        {R"("action":"volume_mute")", "key 0xAD"},
        {R"("action":"play")", "key 0xB3"},
        {R"("action":"pause")", "key 0xB3"},
        {R"("action":"")", "key 0xB3"},
        {R"("action":"volume")", "key 0xB3"},
        {R"("action":"volume","value":null)", "key 0xB3"},
        {R"("action":"next","value":30)", "key 0xB0"},
        {R"("action":")" + std::string(10240, 'a') + "\"", "key 0xB3"},
    };
    for (const auto& [data, expected] : cases) {
        media->calls.clear();
        send(R"({"type":"media_control","data":{)" + data + "}}");
        EXPECT_EQ(media->calls, Calls{expected}) << data.substr(0, 40);
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(MediaServiceTest, MembersOfTheWrongKindCallNothing) {
    for (const std::string data :
         {R"({"action":"volume","value":30.5})", R"({"action":"volume","value":30.0})",
          R"({"action":"volume","value":"30"})",
          R"({"action":"volume","value":18446744073709551615})",
          R"({"action":"volume","value":true})", R"({"action":7})", R"({"value":30})", "{}"}) {
        log.clear();
        send(R"({"type":"media_control","data":)" + data + "}");
        ASSERT_EQ(log.lines().size(), 1U) << data;
        EXPECT_EQ(log.lines()[0].rfind("Error handling message: ", 0), 0U) << log.lines()[0];
    }
    runFor(80ms);
    EXPECT_TRUE(media->calls.empty());
}

TEST_F(MediaServiceTest, KeysThatCannotBeSentAreLogged) {
    media->throwOnUse = true;
    MediaService::controlMedia("next", std::nullopt);
    media->throwOnUse = false;
    media->startError = make_error_code(boost::system::errc::no_such_file_or_directory);
    MediaService::controlMedia("previous", std::nullopt);
    runFor(10ms);
    EXPECT_EQ(log.lines(), (Lines{"Error sending media key with Windows API: no display",
                                  "Error sending media key with Windows API: No such file or "
                                  "directory"}));
}

TEST_F(MediaServiceTest, SettingsTenMillisecondsApartStartOneChildForTheLast) {
    setVolume(40);
    runFor(10ms);
    setVolume(41);
    runFor(10ms);
    setVolume(42);
    EXPECT_TRUE(media->calls.empty()) << "nothing before the period has passed";
    runFor(100ms);
    EXPECT_EQ(media->calls, Calls{"set 42"});
    EXPECT_EQ(log.lines(), (Lines{"Setting volume to 42%", "Volume set successfully"}));
    EXPECT_EQ(MediaService::lastKnownVolume(), 42);
}

TEST_F(MediaServiceTest, ASettingEqualToTheLastKnownVolumeStartsNothing) {
    setVolume(50);  // the start value
    runFor(80ms);
    EXPECT_TRUE(media->calls.empty());

    // A successful read moves the last known volume: the same value is then skipped.
    media->readResult = {0, "70\r\n", ""};
    EXPECT_EQ(currentVolume(), std::make_pair(std::int64_t{70}, 1));
    media->calls.clear();
    setVolume(70);
    runFor(80ms);
    EXPECT_TRUE(media->calls.empty());

    // The skip leaves a waiting setting alone: 60 still applies after 70 was skipped.
    setVolume(60);
    runFor(10ms);
    setVolume(70);
    runFor(80ms);
    EXPECT_EQ(media->calls, Calls{"set 60"});
}

TEST_F(MediaServiceTest, ValuesPassThroughUnchanged) {
    for (const std::int64_t value : {150LL, -5LL, 0LL, 100LL, 9223372036854775807LL}) {
        media->calls.clear();
        setVolume(value);
        runFor(80ms);
        EXPECT_EQ(media->calls, Calls{"set " + std::to_string(value)});
        EXPECT_EQ(MediaService::lastKnownVolume(), value);
    }
}

TEST_F(MediaServiceTest, TheLastKnownVolumeChangesWhenTheChildStartsAndEachEndIsLogged) {
    media->holdSettings = true;
    MediaService::controlMedia("volume", 20);
    runFor(80ms);
    EXPECT_EQ(MediaService::lastKnownVolume(), 20) << "set before the child has ended";
    EXPECT_EQ(log.lines(), Lines{"Setting volume to 20%"});
    media->finishHeldSetting({3, "", "Access denied\r\n"});
    runFor(10ms);
    EXPECT_EQ(log.lines().back(), "Error setting volume: Access denied\r\n");

    media->holdSettings = false;
    media->startError = make_error_code(boost::system::errc::no_such_file_or_directory);
    MediaService::controlMedia("volume", 21);
    runFor(80ms);
    EXPECT_EQ(log.lines().back(),
              "Error setting volume with Windows API: No such file or directory");

    media->startError = {};
    media->throwOnUse = true;
    MediaService::controlMedia("volume", 22);
    runFor(80ms);
    EXPECT_EQ(log.lines().back(), "Error setting volume with Windows API: no display");
    EXPECT_EQ(MediaService::lastKnownVolume(), 21) << "a setting that never started";
}

TEST_F(MediaServiceTest, SettingChildrenRunOneAfterAnotherAndTheLastValueWins) {
    media->holdSettings = true;
    MediaService::controlMedia("volume", 10);
    runFor(80ms);
    MediaService::controlMedia("volume", 20);
    runFor(80ms);
    MediaService::controlMedia("volume", 30);
    runFor(80ms);
    EXPECT_EQ(media->calls, Calls{"set 10"}) << "no second child while the first runs";
    EXPECT_EQ(MediaService::lastKnownVolume(), 30);

    media->finishHeldSetting();
    runFor(10ms);
    EXPECT_EQ(media->calls, (Calls{"set 10", "set 30"})) << "20 is stale and never applied";
    media->finishHeldSetting();
    runFor(10ms);
    EXPECT_EQ(log.lines(), (Lines{"Setting volume to 10%", "Volume set successfully",
                                  "Setting volume to 30%", "Volume set successfully"}));
    EXPECT_TRUE(media->heldSettings.empty());
}

TEST_F(MediaServiceTest, ReadsYieldTheVolumeOrTheLastKnownOneWithTheirLogLines) {
    struct Case {
        platform::ProcessResult result;
        bool cannotStart;
        std::int64_t expected;
        Lines lines;
    };
    const std::string fallback = "Getting volume: returning 50% (fallback)";
    const std::vector<Case> cases{
        {{0, "37\r\n", ""}, false, 37, {"Getting volume: returning 37%"}},
        {{0, "  -3 \n", ""}, false, -3, {"Getting volume: returning -3%"}},
        {{0, "150", ""}, false, 150, {"Getting volume: returning 150%"}},
        {{0, "garbage\r\n", ""},
         false,
         50,
         {"Error parsing volume: not a decimal integer: \"garbage\"", fallback}},
        {{0, "", ""}, false, 50, {"Error parsing volume: not a decimal integer: \"\"", fallback}},
        {{0, "37.5", ""},
         false,
         50,
         {"Error parsing volume: not a decimal integer: \"37.5\"", fallback}},
        {{1, "37", "Add-Type failed\r\n"},
         false,
         50,
         {"Error getting volume: Add-Type failed\r\n", fallback}},
        {{0, "", ""},
         true,
         50,
         {"Error getting volume with Windows API: No such file or directory", fallback}},
    };
    for (const auto& [result, cannotStart, expected, lines] : cases) {
        // Every case starts from the last known volume 50.
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
        MediaService::initialize(context, media);
        log.clear();
        media->readResult = result;
        media->startError = cannotStart
                                ? make_error_code(boost::system::errc::no_such_file_or_directory)
                                : boost::system::error_code{};
        EXPECT_EQ(currentVolume(), std::make_pair(expected, 1)) << result.standardOutput;
        EXPECT_EQ(log.lines(), lines);
    }
}

TEST_F(MediaServiceTest, AFailedReadFallsBackToTheVolumeLastAskedFor) {
    MediaService::controlMedia("volume", 64);
    runFor(80ms);
    media->throwOnUse = true;
    EXPECT_EQ(currentVolume(), std::make_pair(std::int64_t{64}, 1));
    EXPECT_EQ(log.lines(), (Lines{"Setting volume to 64%", "Volume set successfully",
                                  "Error getting volume with Windows API: no display",
                                  "Getting volume: returning 64% (fallback)"}));
}

// The volume report over the real server: each new client receives one "volume_update",
// whatever the read gave, and stays connected whatever it sends.
TEST(MediaServiceReport, EveryNewClientReceivesExactlyOneVolumeUpdate) {
    WebSocketServer::clearMessageHandlers();
    WebSocketServer::clearNewClientActions();
    testing::LogCapture log;
    testing::RunningServer server("k");
    auto media = std::make_shared<testing::RecordingMediaControl>(server.context());
    server.onLoop([&] {
        media->readResult = {0, "57\r\n", ""};
        MediaService::initialize(server.context(), media);
    });

    testing::WebSocketClient first(server.port());
    first.handshake("/?key=k");
    boost::system::error_code error;
    EXPECT_EQ(first.read(error), R"({"type":"volume_update","data":{"value":57}})");

    // A read that fails still reports: the last known volume.
    server.onLoop([&] { media->readResult = {1, "", "denied"}; });
    testing::WebSocketClient second(server.port());
    second.handshake("/?key=k");
    EXPECT_EQ(second.read(error), R"({"type":"volume_update","data":{"value":57}})");
    EXPECT_TRUE(log.waitFor("Getting volume: returning 57% (fallback)"));

    for (const auto& data : std::vector<std::string>{
             R"({"action":"volume","value":"30"})", R"({"action":"volume","value":30.5})",
             R"({"action":"volume","value":99999999999999999999})",
             R"({"action":")" + std::string(10240, 'x') + "\"}"}) {
        second.sendText(R"({"type":"media_control","data":)" + data + "}");
    }
    // The frames are handled in order: once the last one pressed its key, all are done.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (server.onLoop([&] { return media->calls.size(); }) < 3 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(server.onLoop([&] { return media->calls; }), (Calls{"read", "read", "key 0xB3"}));
    int refused = 0;
    for (const auto& line : log.lines()) {
        refused += line.rfind("Error handling message: ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(server.clientCount(), 2U);

    // Nothing else was sent: after the report, the next thing each client reads is the close.
    server.stop();
    for (auto* client : {&first, &second}) {
        const auto next = client->read(error);
        EXPECT_EQ(error, testing::websocket::error::closed) << next;
    }
    server.onLoop([] { MediaService::shutdown(); });
    WebSocketServer::clearMessageHandlers();
    WebSocketServer::clearNewClientActions();
}

}  // namespace
}  // namespace glideon
