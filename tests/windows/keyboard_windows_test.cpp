// Keyboard messages on the real Windows path (under Wine in CI): the stand-in powershell.exe
// beside this executable records the script each child got.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/key_typist.h"
#include "core/server/web_socket_server.h"
#include "core/services/keyboard_service.h"
#include "windows/windows_test_support.h"

namespace glideon {
namespace {

using testing::ScopedEnvironment;

// The services and the server's handlers are static, so each test clears them before and after
// itself. A frame given to send() goes through the registered handler to the keyboard service,
// whose typist starts children on context_. Each child adds its arguments to the record file, and
// scripts() reads them back.
class WindowsKeyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        // The record has a fixed name, so one left by an interrupted run would otherwise count as
        // children of this test.
        std::filesystem::remove(record_);
        WebSocketServer::clearMessageHandlers();
        KeyboardService::initialize(platform::createSystemKeyTypist(context_));
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the service shuts down while the
        // context its typist was built on still exists.
        KeyboardService::shutdown();
        WebSocketServer::clearMessageHandlers();
        std::filesystem::remove(record_);
    }

    // The scripts of the children started so far.
    std::vector<std::string> scripts() {
        std::vector<std::string> scripts;
        for (const auto& arguments : testing::readStandInRecord(record_.wstring())) {
            // The script is the fourth argument. Any other count becomes a marker text, so the
            // comparison fails instead of reading past the end.
            scripts.push_back(arguments.size() == 4 ? arguments[3] : "(not four arguments)");
        }
        return scripts;
    }

    // Runs the loop until `count` children have started, and then `more` longer.
    void runUntilStarted(std::size_t count, std::chrono::milliseconds more) {
        // The deadline only ends the wait and reports nothing, so the tests check the number of
        // scripts themselves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (scripts().size() < count && std::chrono::steady_clock::now() < deadline) {
            context_.run_for(std::chrono::milliseconds(20));
        }
        // The extra time gives a child that should not have started the chance to show up in the
        // record.
        context_.run_for(more);
    }

    static void send(const std::string& frame) {
        WebSocketServer::_handleMessage(frame, FrameKind::Text);
    }

    std::filesystem::path record_ =
        std::filesystem::temp_directory_path() / "glideon-keyboard-record.txt";
    // Must stay below record_, whose value it uses: members are initialised in the order of their
    // declaration.
    ScopedEnvironment recording_{L"GLIDEON_STAND_IN_RECORD", record_.wstring()};
    boost::asio::io_context context_;
};

TEST_F(WindowsKeyboard, ChildrenGetTheExactScriptsOneAfterAnotherInTheOrderOfTheMessages) {
    // Each child lasts at least 300 ms, longer than the 150 ms watched below, so a second child
    // running beside the first would be seen.
    const ScopedEnvironment slow(L"GLIDEON_STAND_IN_SLEEP_MS", L"300");
    send(R"({"type":"text_input","data":{"text":"it's {x} 1+1"}})");
    send(R"({"type":"key_press","data":{"key":"Enter"}})");
    send(R"({"type":"clear_input","data":{}})");
    send(R"({"type":"text_input","data":{"text":"\u4f60\u597d"}})");
    send(R"({"type":"text_input","data":{"text":"\u2018q\u2019"}})");
    send(R"({"type":"key_press","data":{"key":"{DELETE}"}})");

    // While the first child runs, the others wait for it.
    runUntilStarted(1, std::chrono::milliseconds(150));
    EXPECT_EQ(scripts().size(), 1U);

    // Six messages make five children. The further 600 ms would reveal a sixth.
    runUntilStarted(5, std::chrono::milliseconds(600));
    const std::string head =
        "Add-Type -AssemblyName System.Windows.Forms\n"
        "[System.Windows.Forms.SendKeys]::SendWait(";
    // The quote in "it's" is doubled for PowerShell's single-quoted string, and {, } and + are
    // wrapped in braces because SendKeys gives them a meaning: "{x}" becomes "{{}x{}}". PowerShell
    // also takes curly quotes as single quotes, so they are doubled too.
    EXPECT_EQ(scripts(), (std::vector<std::string>{
                             head + "'it''s {{}x{}} 1{+}1')",
                             head + "'{ENTER}')",
                             "        Add-Type -AssemblyName System.Windows.Forms\n"
                             "        [System.Windows.Forms.SendKeys]::SendWait('^a{DELETE}')\n"
                             "        ",
                             // The two texts that waited together went out in one child.
                             head + "'\u4f60\u597d\u2018\u2018q\u2019\u2019')",
                             head + "'{DELETE}')",
                         }));
}

TEST_F(WindowsKeyboard, AChildThatFailsDoesNotStopTheNextOne) {
    // Both children inherit this exit code and error text, so the count of two shows that a
    // failure leaves the queue running.
    const ScopedEnvironment failing(L"GLIDEON_STAND_IN_EXIT", L"1");
    const ScopedEnvironment errors(L"GLIDEON_STAND_IN_STDERR",
                                   L"SendKeys string '{' is not valid.");
    send(R"({"type":"key_press","data":{"key":"{"}})");
    send(R"({"type":"key_press","data":{"key":"a"}})");
    runUntilStarted(2, std::chrono::milliseconds(300));
    EXPECT_EQ(scripts().size(), 2U);
}

}  // namespace
}  // namespace glideon
