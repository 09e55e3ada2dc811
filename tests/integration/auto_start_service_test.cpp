/*
 * Checks the autostart entry as a real file in a temporary config folder: enabling, disabling,
 * toggling, failing, and writing from several threads. The entry's bytes are compared with the
 * text built for the running executable, while return values and the captured log tell how each
 * call went. Two tests change the environment variables themselves to reach the failing and the
 * fallback path. The last test takes the route of a client's "auto_start" message, which ends in
 * the same file.
 */
#include "core/services/auto_start_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/platform/executable_path.h"
#include "core/platform/linux/desktop_entry.h"
#include "core/server/web_socket_server.h"
#include "support/log_capture.h"
#include "support/temporary_config_home.h"

namespace glideon {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A missing file yields an empty string, so a comparison fails with a
// readable difference instead of an exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real XDG autostart entry, in a private config folder.
class AutoStartServiceTest : public ::testing::Test {
  protected:
    testing::TemporaryConfigHome config;
    testing::LogCapture log;
};

TEST_F(AutoStartServiceTest, EnableWritesTheEntryForThisExecutableAndDisableRemovesIt) {
    EXPECT_FALSE(AutoStartService::isAutoStartEnabled());
    EXPECT_TRUE(AutoStartService::enableAutoStart());
    EXPECT_TRUE(AutoStartService::enableAutoStart());  // twice: still one entry
    EXPECT_TRUE(AutoStartService::isAutoStartEnabled());
    EXPECT_EQ(readFile(config.autostartEntry()),
              platform::linux_desktop::autostartEntry(platform::runningExecutablePath()));
    // A default-constructed directory_iterator is the end, so the distance is the number of
    // entries in the folder; a stray temporary file would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(config.path() / "autostart"),
                            fs::directory_iterator()),
              1);

    EXPECT_TRUE(AutoStartService::disableAutoStart());
    EXPECT_FALSE(fs::exists(config.autostartEntry()));
    EXPECT_FALSE(AutoStartService::isAutoStartEnabled());
    EXPECT_FALSE(AutoStartService::disableAutoStart());  // nothing left to remove
    // Direct calls report through their return value alone; the "Auto start" lines seen in the
    // message test come with the message.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(AutoStartServiceTest, ExistenceAloneDecides) {
    fs::create_directories(config.path() / "autostart");
    // The entry names another program and still counts as enabled, because the query looks at the
    // file's existence and not at its content.
    std::ofstream(config.autostartEntry()) << "[Desktop Entry]\nExec=/somewhere/else\n";
    EXPECT_TRUE(AutoStartService::isAutoStartEnabled());
    // Enabling again rewrites it for this executable.
    EXPECT_TRUE(AutoStartService::enableAutoStart());
    EXPECT_NE(readFile(config.autostartEntry()).find(platform::runningExecutablePath().string()),
              std::string::npos);
}

TEST_F(AutoStartServiceTest, ToggleGivesTheResultsOfEnableAndDisable) {
    // The argument is the wanted state, not a request to flip. With no entry there, false gives
    // what disabling gives: false, as nothing was removed.
    EXPECT_FALSE(AutoStartService::toggleAutoStart(false));
    EXPECT_TRUE(AutoStartService::toggleAutoStart(true));
    EXPECT_TRUE(fs::exists(config.autostartEntry()));
    EXPECT_TRUE(AutoStartService::toggleAutoStart(false));
    EXPECT_FALSE(fs::exists(config.autostartEntry()));
}

TEST_F(AutoStartServiceTest, UnwritableFolderYieldsFalseWithoutLogLine) {
    // The config "folder" is a plain file, so no autostart folder can be made in it.
    const fs::path blocker = config.path() / "not-a-folder";
    std::ofstream(blocker) << "x";
    // The last argument makes setenv replace a value that is already set; with 0 the old folder
    // would stay in use.
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    // None of the three calls throws here: a folder that cannot be made and an entry that cannot
    // be there both come back as false.
    EXPECT_FALSE(AutoStartService::enableAutoStart());
    EXPECT_FALSE(AutoStartService::isAutoStartEnabled());
    EXPECT_FALSE(AutoStartService::disableAutoStart());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(AutoStartServiceTest, RelativeConfigHomeFallsBackToHomeConfig) {
    const char* home = std::getenv("HOME");
    // Copied because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string previousHome = home != nullptr ? home : "";
    setenv("HOME", config.path().c_str(), 1);
    // The XDG rules accept absolute paths only, so a relative value is treated as if the variable
    // were not set.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const bool enabled = AutoStartService::enableAutoStart();
    const bool written = fs::exists(config.path() / ".config" / "autostart" / "glideon.desktop");
    // HOME is put back before the results are checked, which is why they were stored in variables
    // first.
    setenv("HOME", previousHome.c_str(), 1);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(written);
}

// The settings page (GUI thread) and an "auto_start" message (core loop) may write at the same
// moment: every write succeeds, the entry is whole, and no temporary file is left behind.
TEST_F(AutoStartServiceTest, WritesAtTheSameTimeAllSucceedAndLeaveOneWholeEntry) {
    // Four threads with 100 writes each make 400 writes of the same file.
    constexpr int kThreads = 4;
    constexpr int kWritesEach = 100;
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kThreads; ++i) {
        writers.emplace_back([&] {
            for (int n = 0; n < kWritesEach; ++n) {
                // Counted in an atomic because the threads add to it together, and checked after
                // the joins so that no write is still under way.
                failures += AutoStartService::enableAutoStart() ? 0 : 1;
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(readFile(config.autostartEntry()),
              platform::linux_desktop::autostartEntry(platform::runningExecutablePath()));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(config.path() / "autostart")) {
        names.push_back(entry.path().filename().string());
    }
    // The whole list is compared, so one temporary file left by any of the 400 writes would fail
    // the test.
    EXPECT_EQ(names, std::vector<std::string>{"glideon.desktop"});
}

TEST_F(AutoStartServiceTest, AutoStartMessageEnablesAndDisables) {
    // Handlers are kept statically by the server class. They are cleared here so that none from
    // another test answers, and at the end so that this one does not stay.
    WebSocketServer::clearMessageHandlers();
    AutoStartService::initialize();

    // The dispatcher is called directly, without a server or socket. The handler has run when the
    // call returns, so the file can be checked at once.
    WebSocketServer::_handleMessage(R"({"type":"auto_start","data":{"enable":true}})",
                                    FrameKind::Text);
    EXPECT_TRUE(fs::exists(config.autostartEntry()));
    WebSocketServer::_handleMessage(R"({"type":"auto_start","data":{"enable":false}})",
                                    FrameKind::Text);
    EXPECT_FALSE(fs::exists(config.autostartEntry()));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Auto start: true", "Auto start: false"}));

    log.clear();
    // The string "true" is not a boolean. The message is rejected before anything is written, and
    // the single line is the error, with no "Auto start" line ahead of it.
    WebSocketServer::_handleMessage(R"({"type":"auto_start","data":{"enable":"true"}})",
                                    FrameKind::Text);
    EXPECT_FALSE(fs::exists(config.autostartEntry()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.containsPrefix("Error handling message: "));
    WebSocketServer::clearMessageHandlers();
}

}  // namespace
}  // namespace glideon
