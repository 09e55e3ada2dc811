// The Linux volume back end for real: pactl against a private PulseAudio daemon, and stand-in
// pactl programs for the ways pactl can fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "core/platform/media_control.h"
#include "core/server/web_socket_server.h"
#include "core/services/media_service.h"
#include "support/log_capture.h"
#include "support/private_pulseaudio.h"
#include "support/stand_in_path.h"

namespace glideon {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// MediaService with this system's back end on a real loop.
class LinuxVolume : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handler and new-client registries are static, so whatever an earlier test left there
        // is cleared before the service starts.
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
        MediaService::initialize(context, platform::createSystemMediaControl(context, {}));
    }
    void TearDown() override {
        // Shut down while `context` is still alive: the fixture's members are destroyed after
        // TearDown, and the service was started on that loop.
        MediaService::shutdown();
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
    }

    // Runs the loop until `done` holds (or a generous bound passes).
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // run_for leaves the context stopped once it runs out of work, and a stopped context
            // returns from later calls at once; restart makes the next slice run handlers again.
            context.restart();
            context.run_for(10ms);
        }
        // Asked once more after the loop, so a condition met in the last slice still counts.
        return done();
    }

    std::int64_t currentVolume() {
        std::optional<std::int64_t> volume;
        MediaService::getCurrentVolume([&](std::int64_t value) { volume = value; });
        runUntil([&] { return volume.has_value(); });
        // -1 stands for an answer that did not come within the bound; no caller expects it, so a
        // lost callback fails the comparison.
        return volume.value_or(-1);
    }

    // A setting logs two lines, the announcement and its outcome, and the second marks the end.
    // Counting from `before` lets calls follow one another without clearing the log: with 2 lines
    // already there, the wait ends at 4.
    void setVolumeAndWait(std::int64_t value) {
        const auto before = log.lines().size();
        MediaService::controlMedia("volume", value);
        runUntil([&] { return log.lines().size() >= before + 2; });
    }

    boost::asio::io_context context;
    testing::LogCapture log;
};

TEST_F(LinuxVolume, SettingsReachTheDefaultSinkAndReadsReportIt) {
    testing::PrivatePulseAudio pulse;
    ASSERT_TRUE(pulse.setSinkVolume(100));

    setVolumeAndWait(30);
    EXPECT_EQ(log.lines(), (Lines{"Setting volume to 30%", "Volume set successfully"}));
    EXPECT_EQ(pulse.sinkVolume(), 30);

    // Changed behind the service's back: 42 instead of the 30 set above shows that a read asks the
    // sink and does not repeat the last setting.
    ASSERT_TRUE(pulse.setSinkVolume(42));
    log.clear();
    EXPECT_EQ(currentVolume(), 42);
    EXPECT_EQ(log.lines(), Lines{"Getting volume: returning 42%"});

    // Outside 0 to 100 pactl would amplify or step down; the sink stays as it is.
    for (const std::int64_t value : {150, -5}) {
        log.clear();
        // A refused value still logs its two lines, so the wait ends without running into the time
        // limit.
        setVolumeAndWait(value);
        EXPECT_EQ(log.lines(), (Lines{"Setting volume to " + std::to_string(value) + "%",
                                      "Error setting volume: volume " + std::to_string(value) +
                                          "% is outside 0 to 100%"}));
        EXPECT_EQ(pulse.sinkVolume(), 42);
    }
    // The service remembers the last requested value even though it was refused and the sink
    // stayed at 42.
    EXPECT_EQ(MediaService::lastKnownVolume(), -5);
}

// Each channel's percentage, in pactl's order.
std::vector<int> channelPercents() {
    // If pactl fails the output is empty and so is the list, which then differs from the two
    // channels a caller expects.
    std::vector<int> percents;
    const std::string output =
        testing::PrivatePulseAudio::pactl({"get-sink-volume", "@DEFAULT_SINK@"}).value_or("");
    const std::regex percent(R"((\d+)%)");
    for (auto match = std::sregex_iterator(output.begin(), output.end(), percent);
         match != std::sregex_iterator(); ++match) {
        percents.push_back(std::stoi((*match)[1]));
    }
    return percents;
}

// The loudest channel takes the requested value and the others are scaled by the same factor. From
// 80/40 a setting of 50 gives 40 * 50 / 80 = 25 for the second channel, and 100 then gives 100/50.
TEST_F(LinuxVolume, ASettingKeepsTheBalanceOfTheChannels) {
    testing::PrivatePulseAudio pulse;
    ASSERT_TRUE(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "80%", "40%"}));
    ASSERT_EQ(channelPercents(), (std::vector<int>{80, 40}));

    setVolumeAndWait(50);
    EXPECT_EQ(log.lines(), (Lines{"Setting volume to 50%", "Volume set successfully"}));
    EXPECT_EQ(channelPercents(), (std::vector<int>{50, 25})) << "the loudest gets the value";
    setVolumeAndWait(100);
    EXPECT_EQ(channelPercents(), (std::vector<int>{100, 50}));
    // The read reports the loudest channel, not the average, which would be 75 here.
    EXPECT_EQ(currentVolume(), 100);

    // Silent channels have no balance to keep: they rise together.
    ASSERT_TRUE(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "0%", "0%"}));
    setVolumeAndWait(30);
    EXPECT_EQ(channelPercents(), (std::vector<int>{30, 30}));
}

TEST_F(LinuxVolume, EveryWayPactlFailsEndsInTheFallback) {
    struct Case {
        std::string name;
        std::optional<std::string> pactl;  // nothing: no pactl at all
        Lines lines;
    };
    const std::string fallback = "Getting volume: returning 50% (fallback)";
    // What follows "Error getting volume: " is the program's standard error as it came: with
    // echo's newline in "failure", empty in "killed". A pactl that cannot be started at all takes
    // another path with its own wording.
    const std::vector<Case> cases{
        {"garbage",
         "echo 'Volume: loud'",
         {"Error parsing volume: not a decimal integer: \"Volume: loud\"", fallback}},
        {"nothing", "exit 0", {"Error parsing volume: not a decimal integer: \"\"", fallback}},
        {"failure",
         "echo 'Connection failure: Connection refused' >&2; exit 1",
         {"Error getting volume: Connection failure: Connection refused\n", fallback}},
        {"killed", "kill -9 $$", {"Error getting volume: ", fallback}},
        {"missing",
         std::nullopt,
         {"Error getting volume with Windows API: No such file or directory", fallback}},
    };
    for (const auto& [name, pactl, lines] : cases) {
        testing::StandInPath path;
        if (pactl) {
            path.program("pactl", *pactl);
        }
        log.clear();
        // 50 is the fallback value, so the callback does run after a failure; without an answer
        // this would be -1.
        EXPECT_EQ(currentVolume(), 50) << name;
        EXPECT_EQ(log.lines(), lines) << name;
    }

    // A setting whose pactl fails or is missing says so.
    testing::StandInPath path;
    path.program("pactl", "echo 'Failure: No such entity' >&2; exit 1");
    log.clear();
    setVolumeAndWait(35);
    EXPECT_EQ(log.lines(),
              (Lines{"Setting volume to 35%", "Error setting volume: Failure: No such entity\n"}));
    // With the program gone the start itself fails, which gives the second kind of error line.
    path.remove("pactl");
    log.clear();
    setVolumeAndWait(36);
    EXPECT_EQ(log.lines(),
              (Lines{"Setting volume to 36%",
                     "Error setting volume with Windows API: No such file or directory"}));
}

}  // namespace
}  // namespace glideon
