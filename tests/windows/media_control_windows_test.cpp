// Media keys and the master volume on the real Windows API (under Wine in CI): the service
// with its PowerShell back end starts the stand-in powershell.exe built beside this test,
// which records every script it is given and answers the reads.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "core/platform/media_control.h"
#include "core/platform/windows_media_scripts.h"
#include "core/server/web_socket_server.h"
#include "core/services/media_service.h"
#include "core/services/mouse_service.h"
#include "support/log_capture.h"
#include "support/recording_cursor.h"
#include "windows/windows_test_support.h"

namespace glideon {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using Lines = std::vector<std::string>;
using Arguments = std::vector<std::string>;

// The exact argument list expected of every start; a script that was split or quoted differently
// on the way would not compare equal.
Arguments powerShell(const std::string& script) {
    return {"-ExecutionPolicy", "Bypass", "-Command", script};
}

// Requests go to MediaService, whose back end runs PowerShell through MouseService on context_.
// The tests drive that context with runUntil and then compare two traces: the starts in the record
// file and the lines in log_.
class WindowsMedia : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(record_);
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
        // MouseService comes first because the media back end runs its scripts through it;
        // TearDown shuts the two down in the opposite order.
        MouseService::initialize(context_, std::make_shared<testing::RecordingCursor>());
        MediaService::initialize(context_, platform::createSystemMediaControl(
                                               context_, &MouseService::_executePowerShellCommand));
    }
    void TearDown() override {
        MediaService::shutdown();
        MouseService::shutdown();
        WebSocketServer::clearMessageHandlers();
        WebSocketServer::clearNewClientActions();
        std::filesystem::remove(record_);
    }

    // Runs the loop until `done` holds (or a generous bound passes).
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // A context that runs out of work is stopped, and run_for would then return at once.
            // restart() lets it take the work that a later request adds.
            context_.restart();
            context_.run_for(10ms);
        }
        // Asks once more, so a condition that came true in the last slice before the deadline
        // still counts.
        return done();
    }

    std::vector<Arguments> starts() { return testing::readStandInRecord(record_.wstring()); }

    std::filesystem::path record_ =
        std::filesystem::temp_directory_path() / "glideon-media-stand-in-record.txt";
    ScopedEnvironment recording_{L"GLIDEON_STAND_IN_RECORD", record_.wstring()};
    boost::asio::io_context context_;
    testing::LogCapture log_;
};

TEST_F(WindowsMedia, EachScriptReachesPowerShellByteForByte) {
    // Every child of this test prints this, but only the volume read turns it into a value:
    // "37\r\n" must give 37.
    const ScopedEnvironment answer(L"GLIDEON_STAND_IN_STDOUT", L"37\r\n");

    MediaService::controlMedia("next", std::nullopt);
    ASSERT_TRUE(runUntil([&] { return starts().size() == 1; }));
    EXPECT_EQ(starts()[0], powerShell(platform::mediaKeyScript(0xB0)));

    MediaService::controlMedia("volume", 30);
    // Waits for the log line and not for the record, because the child writes its record before
    // its result is known to the service.
    ASSERT_TRUE(runUntil([&] { return log_.count("Volume set successfully") == 1; }));
    ASSERT_EQ(starts().size(), 2U);
    EXPECT_EQ(starts()[1], powerShell(platform::volumeSettingScript(30)));

    std::optional<std::int64_t> volume;
    MediaService::getCurrentVolume([&](std::int64_t value) { volume = value; });
    ASSERT_TRUE(runUntil([&] { return volume.has_value(); }));
    EXPECT_EQ(volume, 37);
    ASSERT_EQ(starts().size(), 3U);
    EXPECT_EQ(starts()[2], powerShell(platform::volumeReadScript()));
    // The whole log is compared, so it also shows that the "next" key logged nothing.
    EXPECT_EQ(log_.lines(), (Lines{"Setting volume to 30%", "Volume set successfully",
                                   "Getting volume: returning 37%"}));
}

TEST_F(WindowsMedia, ChildFailuresAreLoggedWithTheirStandardError) {
    const ScopedEnvironment error(L"GLIDEON_STAND_IN_STDERR", L"Add-Type : denied\r\n");
    const ScopedEnvironment exitCode(L"GLIDEON_STAND_IN_EXIT", L"1");

    MediaService::controlMedia("volume", 20);
    // The two lines are the announcement and the error. Waiting for both keeps the failed setting
    // from mixing with the read that follows.
    ASSERT_TRUE(runUntil([&] { return log_.lines().size() == 2; }));
    std::optional<std::int64_t> volume;
    MediaService::getCurrentVolume([&](std::int64_t value) { volume = value; });
    ASSERT_TRUE(runUntil([&] { return volume.has_value(); }));
    // The read fails as well, so the service falls back to the 20 requested above, although
    // setting it had failed.
    EXPECT_EQ(volume, 20) << "the last volume asked for";
    // The child's standard error is logged unchanged, with its own line end.
    EXPECT_EQ(log_.lines(),
              (Lines{"Setting volume to 20%", "Error setting volume: Add-Type : denied\r\n",
                     "Error getting volume: Add-Type : denied\r\n",
                     "Getting volume: returning 20% (fallback)"}));
}

}  // namespace
}  // namespace glideon
