#include "core/services/media_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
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
        // Static lists outlive a test, so entries from an earlier one would still be there. They
        // are emptied before initialize, not after it, or the service's own registrations would be
        // lost.
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
        MediaService::initialize(context, media);
    }
    void TearDown() override {
        // gtest destroys the fixture after TearDown, so the service is shut down while context and
        // media still exist.
        MediaService::shutdown();
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
    }

    // Runs the loop for `period`: timers that come due in it fire.
    void runFor(std::chrono::milliseconds period) {
        // A run that ends because no work is left marks the io_context as stopped, and a stopped
        // context returns from run_for at once. Without the restart, a second runFor would fire
        // nothing. For the same reason runFor may return well before the period is over.
        context.restart();
        context.run_for(period);
    }

    // Hands the frame straight to the dispatcher on the test's thread, with no socket between, so
    // the handler has finished when send returns.
    void send(const std::string& frame) { WebSocketServer::_handleMessage(frame, FrameKind::Text); }
    void setVolume(std::int64_t value) {
        send(R"({"type":"media_control","data":{"action":"volume","value":)" +
             std::to_string(value) + "}}");
    }

    // The volume that getCurrentVolume yields, and how many times it yielded.
    std::pair<std::int64_t, int> currentVolume() {
        // The start values make a missing callback visible: it would give {-1, 0}. Comparing with
        // a pair such as {70, 1} therefore checks the value and also that the callback ran exactly
        // once. The lambda refers to these locals, so the loop is run before they go out of scope.
        std::int64_t volume = -1;
        int yields = 0;
        MediaService::getCurrentVolume([&](std::int64_t value) {
            volume = value;
            ++yields;
        });
        runFor(20ms);
        return {volume, yields};
    }

    // Must stay above media, whose initializer takes it: members are built in the order of their
    // declaration.
    boost::asio::io_context context;
    std::shared_ptr<testing::RecordingMediaControl> media =
        std::make_shared<testing::RecordingMediaControl>(context);
    testing::LogCapture log;
};

TEST_F(MediaServiceTest, ActionsPressTheirKeysAtOnce) {
    // What is not one of the five names next, previous, volume_up, volume_down and volume_mute
    // ends at 0xB3. That covers an empty name, a name of 10240 characters, and "volume" with its
    // value missing or null. A value beside another action is ignored, as "next" with 30 shows.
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
        // No runFor comes before this check: a key must be pressed inside the handler call and not
        // wait for the volume timer.
        EXPECT_EQ(media->calls, Calls{expected}) << data.substr(0, 40);
    }
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(MediaServiceTest, MembersOfTheWrongKindCallNothing) {
    // The JSON kind decides, not the number's worth: 30.0 is refused although it is whole.
    // 18446744073709551615 is 2^64 - 1 and does not fit a signed 64-bit integer. A null value, by
    // contrast, counts as missing in the test above and presses a key.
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
    // Longer than the 50 ms timer, so a value accepted by mistake would show up as a "set" call.
    runFor(80ms);
    EXPECT_TRUE(media->calls.empty());
}

TEST_F(MediaServiceTest, KeysThatCannotBeSentAreLogged) {
    // Sending can fail in two ways: the back end throws from the call, or it reports that the
    // child could not start. Both must end in a log line with the same prefix, and the exception
    // must not leave controlMedia.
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
    // The three settings came within about 20 ms, less than one timer period. This run covers more
    // than a whole period, so a leftover child for 40 or 41 would have time to appear.
    runFor(100ms);
    EXPECT_EQ(media->calls, Calls{"set 42"});
    EXPECT_EQ(log.lines(), (Lines{"Setting volume to 42%", "Volume set successfully"}));
    EXPECT_EQ(MediaService::lastKnownVolume(), 42);
}

TEST_F(MediaServiceTest, ASettingEqualToTheVolumeJustReadOrSetStartsNothing) {
    // A successful read moves the last known volume: the same value is then skipped.
    media->readResult = {0, "70\r\n", ""};
    EXPECT_EQ(currentVolume(), std::make_pair(std::int64_t{70}, 1));
    media->calls.clear();
    // Equal to the value just read, so it is dropped. The reading must be recent for that: the
    // test of the PC moving away shows that after 2.1 s the same value is applied again.
    setVolume(70);
    runFor(80ms);
    EXPECT_TRUE(media->calls.empty());
    setVolume(30);
    runFor(80ms);
    setVolume(30);  // the same value again, as a dragged slider sends it
    runFor(80ms);
    EXPECT_EQ(media->calls, Calls{"set 30"});
}

TEST_F(MediaServiceTest, AnEqualSettingCancelsTheOneStillWaiting) {
    // The read is needed although the service also starts at 50: the start value does not count as
    // a reading, and without one the setting of 50 below would be applied instead of skipped.
    media->readResult = {0, "50\r\n", ""};
    currentVolume();
    media->calls.clear();
    setVolume(40);
    runFor(10ms);
    // Skipping an equal value is not enough here. The waiting 40 has to be dropped as well, or it
    // would be applied after the user had gone back to 50.
    setVolume(50);  // back where the PC is, before 40 was applied
    runFor(100ms);
    EXPECT_EQ(media->calls, Calls{});
    EXPECT_EQ(MediaService::lastKnownVolume(), 50);
}

// However the PC's volume got away from the last known one, a setting equal to that brings
// it back.
TEST_F(MediaServiceTest, ASettingIsAppliedWhenThePcMayHaveMovedAway) {
    struct Case {
        std::string name;
        std::function<void()> moveAway;
    };
    const auto press = [](const std::string& action) {
        // The action is captured by copy, since the parameter refers to a temporary string that is
        // gone when the returned function runs.
        return [action] { MediaService::controlMedia(action, std::nullopt); };
    };
    // After a volume or mute key the remembered number no longer tells what the PC has. The last
    // case sleeps without running the loop, so no read can refresh the value in the meantime.
    const std::vector<Case> cases{
        {"volume up", press("volume_up")},
        {"volume down", press("volume_down")},
        {"mute", press("volume_mute")},
        {"two seconds without a read", [] { std::this_thread::sleep_for(2100ms); }},
    };
    for (const auto& [name, moveAway] : cases) {
        // Each round first reads 30. Without moveAway the setting of 30 below would be skipped, so
        // the "set 30" call proves that the move made the reading void.
        media->readResult = {0, "30\r\n", ""};
        EXPECT_EQ(currentVolume().first, 30) << name;
        moveAway();
        runFor(80ms);
        media->calls.clear();
        setVolume(30);
        runFor(80ms);
        EXPECT_EQ(media->calls, Calls{"set 30"}) << name;
    }
    // A setting that failed is tried again.
    media->settingResult = {1, "", "denied"};
    // The child starts and then ends with code 1. Starting it already makes 20 the last known
    // volume, but a failed setting must not count as applied, or the second 20 would be skipped.
    setVolume(20);
    runFor(80ms);
    media->settingResult = {0, "", ""};
    media->calls.clear();
    setVolume(20);
    runFor(80ms);
    EXPECT_EQ(media->calls, Calls{"set 20"});

    // The start value is no reading of the PC either.
    WebSocketServer::clearMessageHandlers();
    WebSocketServer::clearNewClientActions();
    MediaService::initialize(context, media);
    media->calls.clear();
    // 50 equals the last known volume right after initialize, yet it must go out because nothing
    // has been read since.
    setVolume(50);
    runFor(80ms);
    EXPECT_EQ(media->calls, Calls{"set 50"});
}

// A read that a setting overtook may hold the volume from before that setting: taking it for
// the PC's volume would drop the next setting of that value, the one a finger lifted on.
TEST_F(MediaServiceTest, AReadASettingOvertookDoesNotSkipTheNextSetting) {
    struct Case {
        std::string name;
        std::function<void()> overlap;  // a read of 70 around a setting of 30
    };
    const std::vector<Case> cases{
        {"the read began before the setting and ended after it",
         [&] {
             // The hold is on just for this one read, which therefore has to start inside
             // getCurrentVolume. Lifting it does not release the read already held; that one ends
             // in finishHeldRead, after the setting of 30 has been applied.
             media->holdReads = true;
             MediaService::getCurrentVolume([](std::int64_t) {});
             media->holdReads = false;
             setVolume(30);
             runFor(80ms);
             media->finishHeldRead({0, "70\n", ""});
             runFor(10ms);
         }},
        {"the read ran while the setting's child ran",
         [&] {
             // Here the setting's child is the one held: the read starts and yields 70 entirely
             // within the child's run, so its value may be from before or after the change.
             media->holdSettings = true;
             setVolume(30);
             runFor(80ms);
             MediaService::getCurrentVolume([](std::int64_t) {});
             runFor(10ms);
             media->finishHeldSetting();
             media->holdSettings = false;
             runFor(10ms);
         }},
    };
    for (const auto& [name, overlap] : cases) {
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
        MediaService::initialize(context, media);
        media->readResult = {0, "70\n", ""};
        overlap();
        // Guards against an empty success: if no read had taken place, the checks below would hold
        // without testing the overlap.
        ASSERT_NE(std::find(media->calls.begin(), media->calls.end(), "read"), media->calls.end())
            << name;
        EXPECT_EQ(MediaService::lastKnownVolume(), 30) << name;
        media->calls.clear();
        setVolume(70);
        runFor(80ms);
        EXPECT_EQ(media->calls, Calls{"set 70"}) << name;
        media->calls.clear();
    }
}

TEST_F(MediaServiceTest, ValuesPassThroughUnchanged) {
    // Nothing is clamped to 0..100, up to the largest signed 64-bit value. Neighbouring values
    // must differ, because an equal setting is skipped and would leave the calls empty.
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
    // The child's error text goes into the log as it stands, line ending included.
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
    // 21 was remembered although its child could not start, since that was reported as an error
    // code. 22, where the back end threw, leaves the remembered value alone.
    EXPECT_EQ(MediaService::lastKnownVolume(), 21) << "a setting that never started";
}

TEST_F(MediaServiceTest, SettingChildrenRunOneAfterAnotherAndTheLastValueWins) {
    media->holdSettings = true;
    MediaService::controlMedia("volume", 10);
    runFor(80ms);
    // 20 comes due while the child for 10 is still held, so it can only wait; 30 then takes its
    // place.
    MediaService::controlMedia("volume", 20);
    runFor(80ms);
    MediaService::controlMedia("volume", 30);
    runFor(80ms);
    EXPECT_EQ(media->calls, Calls{"set 10"}) << "no second child while the first runs";
    // 30 has no child yet, but its timer period is over, and that is enough for it to become the
    // last known volume.
    EXPECT_EQ(MediaService::lastKnownVolume(), 30);

    media->finishHeldSetting();
    runFor(10ms);
    EXPECT_EQ(media->calls, (Calls{"set 10", "set 30"})) << "20 is stale and never applied";
    // holdSettings is still on, so the child for 30 was held too and needs its own end.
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
    // Whitespace around the number is ignored, a sign is accepted and no range is checked, while a
    // fraction or empty output is an error. A non-zero code outweighs the output: "37" with code 1
    // is not used. Each failure logs its reason first and the fallback second.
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
        // Without a new start the "garbage" case would fall back to 150, the value read by the
        // case before it.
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
    // Nothing has been read so far, so the 64 expected below can only come from the setting. The
    // read throws this time, and the callback must still run once.
    media->throwOnUse = true;
    EXPECT_EQ(currentVolume(), std::make_pair(std::int64_t{64}, 1));
    EXPECT_EQ(log.lines(), (Lines{"Setting volume to 64%", "Volume set successfully",
                                  "Error getting volume with Windows API: no display",
                                  "Getting volume: returning 64% (fallback)"}));
}

// The service on the real server; only the system's keys and volume are a stand-in.
class MediaServiceReport : public ::testing::Test {
  protected:
    void SetUp() override {
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
        // The server's loop runs beside the test's thread, so the service and media are touched
        // through onLoop. It hands back the lambda's result and so waits for it, which makes
        // capturing by reference possible.
        server.onLoop([&] { MediaService::initialize(server.context(), media); });
    }
    void TearDown() override {
        // A test that reached its end has already stopped the server, so onLoop has to work after
        // stop() too.
        server.onLoop([] { MediaService::shutdown(); });
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
    }

    // What the next reads give.
    void willRead(platform::ProcessResult result) {
        server.onLoop([&] { media->readResult = result; });
    }

    // Declared before the server, so it is destroyed after it and still captures what is logged
    // while the server goes down.
    testing::LogCapture log;
    testing::RunningServer server{"k"};
    std::shared_ptr<testing::RecordingMediaControl> media =
        std::make_shared<testing::RecordingMediaControl>(server.context());
};

// The frames are compared as text, so member order and spacing count: 40 gives
// {"type":"volume_update","data":{"value":40}}.
std::string volumeUpdate(int volume) {
    return R"({"type":"volume_update","data":{"value":)" + std::to_string(volume) + "}}";
}

// After a volume key, an applied setting or a change on the PC itself, the volume is read
// back and every client is told.
TEST_F(MediaServiceReport, EveryClientHearsTheVolumeAfterAKeyASettingOrAChangeOnThePc) {
    willRead({0, "40\r\n", ""});
    testing::WebSocketClient first(server.port());
    first.handshake("/?key=k");
    testing::WebSocketClient second(server.port());
    second.handshake("/?key=k");
    boost::system::error_code error;
    // Takes the report sent on joining off each connection, so that the next frame read belongs to
    // a step.
    for (auto* client : {&first, &second}) {
        EXPECT_EQ(client->readWithin(10s, error), volumeUpdate(40));
    }

    struct Step {
        std::string name;
        std::function<void()> act;
        int volume;
    };
    const std::vector<Step> steps{
        {"volume key",
         [&] {
             // The result is set before the key is sent, because the read-back starts on the loop
             // without further help from the test.
             willRead({0, "45\n", ""});
             first.sendText(R"({"type":"media_control","data":{"action":"volume_up"}})");
         },
         45},
        {"setting",
         [&] {
             willRead({0, "60\n", ""});
             second.sendText(R"({"type":"media_control","data":{"action":"volume","value":60}})");
         },
         60},
        {"change on the PC",
         [&] {
             willRead({0, "25\n", ""});
             server.onLoop([&] { media->volumeChanged(); });
         },
         25},
    };
    for (const auto& [name, act, volume] : steps) {
        act();
        // Both clients are read in every step, whichever of them acted. A surplus frame would be
        // taken for the next step's answer and fail there.
        for (auto* client : {&first, &second}) {
            EXPECT_EQ(client->readWithin(10s, error), volumeUpdate(volume)) << name;
        }
    }
    server.stop();
}

// A read-back that a setting overtook is not sent: it could pull a slider back to where it
// was; the read after the setting's end tells every client the settled volume.
TEST_F(MediaServiceReport, AReadBackASettingOvertookIsNotSent) {
    willRead({0, "40\r\n", ""});
    testing::WebSocketClient client(server.port());
    client.handshake("/?key=k");
    boost::system::error_code error;
    EXPECT_EQ(client.readWithin(10s, error), volumeUpdate(40));

    server.onLoop([&] {
        media->holdReads = true;
        media->volumeChanged();  // a read-back, 300 ms later
    });
    // Polls the recorded calls until the call has occurred count times. After 5 s it gives up
    // without failing, and the checks that follow have to notice.
    const auto waitForCall = [&](const std::string& call, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (server.onLoop([&] { return std::count(media->calls.begin(), media->calls.end(),
                                                      call); }) < static_cast<long>(count) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
    };
    // The first "read" served the joining client, so the second is the held read-back. The setting
    // is sent only once that has begun, otherwise it would not overtake it.
    waitForCall("read", 2);
    client.sendText(R"({"type":"media_control","data":{"action":"volume","value":60}})");
    waitForCall("set 60", 1);
    ASSERT_TRUE(log.waitFor("Volume set successfully"));
    server.onLoop([&] { media->finishHeldRead({0, "25\n", ""}); });  // from before 60
    waitForCall("read", 3);  // the read after the setting's end
    server.onLoop([&] {
        media->holdReads = false;
        media->finishHeldRead({0, "60\n", ""});
    });
    // Had the stale 25 been sent, it would be the next frame after 40 and would arrive here
    // instead of 60.
    EXPECT_EQ(client.readWithin(10s, error), volumeUpdate(60));
    server.stop();
}

// The volume report over the real server: each new client receives one "volume_update",
// whatever the read gave, and stays connected whatever it sends.
TEST_F(MediaServiceReport, EveryNewClientReceivesExactlyOneVolumeUpdate) {
    willRead({0, "57\r\n", ""});

    testing::WebSocketClient first(server.port());
    first.handshake("/?key=k");
    boost::system::error_code error;
    EXPECT_EQ(first.read(error), volumeUpdate(57));

    // A read that fails still reports: the last known volume.
    willRead({1, "", "denied"});
    testing::WebSocketClient second(server.port());
    second.handshake("/?key=k");
    EXPECT_EQ(second.read(error), volumeUpdate(57));
    EXPECT_TRUE(log.waitFor("Getting volume: returning 57% (fallback)"));

    // The first three are refused: a string, a fraction and a number beyond 64 bits. The fourth is
    // an unknown action that presses 0xB3, which makes it the marker for the wait below.
    for (const auto& data : std::vector<std::string>{
             R"({"action":"volume","value":"30"})", R"({"action":"volume","value":30.5})",
             R"({"action":"volume","value":99999999999999999999})",
             R"({"action":")" + std::string(10240, 'x') + "\"}"}) {
        second.sendText(R"({"type":"media_control","data":)" + data + "}");
    }
    // The frames are handled in order: once the last one pressed its key, all are done.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Three calls are expected: one read for each of the two clients that joined, and the key.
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
    // Refused frames must not cost the sender its connection.
    EXPECT_EQ(server.clientCount(), 2U);

    // Nothing else was sent: after the report, the next thing each client reads is the close.
    server.stop();
    for (auto* client : {&first, &second}) {
        const auto next = client->read(error);
        EXPECT_EQ(error, testing::websocket::error::closed) << next;
    }
}

}  // namespace
}  // namespace glideon
