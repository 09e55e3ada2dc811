// The Linux volume back end for real: pactl against a private PulseAudio daemon, and stand-in
// pactl programs for the ways pactl can fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/platform/media_control.h"
#include "core/server/web_socket_server.h"
#include "core/services/media_service.h"
#include "support/log_capture.h"
#include "support/private_pulseaudio.h"

namespace glideon {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// MediaService with this system's back end on a real loop.
class LinuxVolume : public ::testing::Test {
  protected:
    void SetUp() override {
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
        MediaService::initialize(context, platform::createSystemMediaControl(context, {}));
    }
    void TearDown() override {
        MediaService::shutdown();
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
    }

    // Runs the loop until `done` holds (or a generous bound passes).
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            context.restart();
            context.run_for(10ms);
        }
        return done();
    }

    std::int64_t currentVolume() {
        std::optional<std::int64_t> volume;
        MediaService::getCurrentVolume([&](std::int64_t value) { volume = value; });
        runUntil([&] { return volume.has_value(); });
        return volume.value_or(-1);
    }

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

    ASSERT_TRUE(pulse.setSinkVolume(42));
    log.clear();
    EXPECT_EQ(currentVolume(), 42);
    EXPECT_EQ(log.lines(), Lines{"Getting volume: returning 42%"});

    // Outside 0 to 100 pactl would amplify or step down; the sink stays as it is.
    for (const std::int64_t value : {150, -5}) {
        log.clear();
        setVolumeAndWait(value);
        EXPECT_EQ(log.lines(), (Lines{"Setting volume to " + std::to_string(value) + "%",
                                      "Error setting volume: volume " + std::to_string(value) +
                                          "% is outside 0 to 100%"}));
        EXPECT_EQ(pulse.sinkVolume(), 42);
    }
    EXPECT_EQ(MediaService::lastKnownVolume(), -5);
}

// Puts a folder of stand-in programs first (and alone) on PATH for one scope.
class ScopedPath {
  public:
    ScopedPath() {
        char pattern[] = "/tmp/glideon-pactl-XXXXXX";
        folder_ = mkdtemp(pattern);
        const char* saved = std::getenv("PATH");
        saved_ = saved == nullptr ? "" : saved;
        setenv("PATH", folder_.c_str(), 1);
    }
    ~ScopedPath() {
        setenv("PATH", saved_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

    // A stand-in pactl that runs `body` as a shell script.
    void pactl(const std::string& body) {
        const auto path = folder_ / "pactl";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

  private:
    std::filesystem::path folder_;
    std::string saved_;
};

TEST_F(LinuxVolume, EveryWayPactlFailsEndsInTheFallback) {
    struct Case {
        std::string name;
        std::optional<std::string> pactl;  // nothing: no pactl at all
        Lines lines;
    };
    const std::string fallback = "Getting volume: returning 50% (fallback)";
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
        ScopedPath path;
        if (pactl) {
            path.pactl(*pactl);
        }
        log.clear();
        EXPECT_EQ(currentVolume(), 50) << name;
        EXPECT_EQ(log.lines(), lines) << name;
    }

    // A setting whose pactl fails or is missing says so.
    ScopedPath path;
    path.pactl("echo 'Failure: No such entity' >&2; exit 1");
    log.clear();
    setVolumeAndWait(35);
    EXPECT_EQ(log.lines(),
              (Lines{"Setting volume to 35%", "Error setting volume: Failure: No such entity\n"}));
    std::filesystem::remove(std::filesystem::path(std::getenv("PATH")) / "pactl");
    log.clear();
    setVolumeAndWait(36);
    EXPECT_EQ(log.lines(),
              (Lines{"Setting volume to 36%",
                     "Error setting volume with Windows API: No such file or directory"}));
}

}  // namespace
}  // namespace glideon
