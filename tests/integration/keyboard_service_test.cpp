#include "core/services/keyboard_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/platform/key_script.h"
#include "core/platform/power_shell.h"
#include "core/platform/windows_command_line.h"
#include "core/server/web_socket_server.h"
#include "support/log_capture.h"
#include "support/recording_key_typist.h"
#include "support/stand_in_path.h"

namespace glideon {
namespace {

using Requests = std::vector<std::string>;

// The service on a real loop, through the real dispatcher; only the typist is a stand-in.
class KeyboardServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WebSocketServer::clearMessageHandlers();
        KeyboardService::initialize(typist);
    }
    void TearDown() override {
        KeyboardService::shutdown();
        WebSocketServer::clearMessageHandlers();
    }

    void send(const std::string& frame) { WebSocketServer::_handleMessage(frame, FrameKind::Text); }

    // Ends the running request and lets the service start the next one.
    void finishOldest(bool fail = false) {
        typist->finishOldest(fail);
        context.restart();
        context.poll();
    }

    boost::asio::io_context context;
    std::shared_ptr<testing::RecordingKeyTypist> typist =
        std::make_shared<testing::RecordingKeyTypist>(context);
    testing::LogCapture log;
};

TEST_F(KeyboardServiceTest, MessagesBecomeSendKeysStringsWithoutALogLine) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"j({"type":"text_input","data":{"text":"a+b=(c)"}})j", "keys a{+}b={(}c{)}"},
        {R"({"type":"text_input","data":{"text":""}})", "keys "},
        {R"({"type":"key_press","data":{"key":"ArrowLeft"}})", "keys {LEFT}"},
        {R"({"type":"key_press","data":{"key":"{BACKSPACE 3}"}})", "keys {BACKSPACE 3}"},
        {R"({"type":"key_press","data":{"key":"{"}})", "keys {"},
        {R"({"type":"clear_input","data":{}})", "clear"},
        {R"({"type":"clear_input","data":{"text":5}})", "clear"},  // other members are ignored
    };
    for (const auto& [frame, request] : cases) {
        send(frame);
        ASSERT_EQ(typist->requests.size(), 1U) << frame;
        EXPECT_EQ(typist->requests.front(), request) << frame;
        finishOldest();
        typist->requests.clear();
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KeyboardServiceTest, MembersOfTheWrongKindAreRejectedBeforeAnythingIsTyped) {
    for (const std::string frame : {
             R"({"type":"text_input","data":{}})", R"({"type":"text_input","data":{"text":null}})",
             R"({"type":"text_input","data":{"text":5}})",
             R"({"type":"key_press","data":{"key":["Enter"]}})",
             R"({"type":"key_press","data":{"text":"Enter"}})", R"({"type":"clear_input"})",
             R"({"type":"clear_input","data":[]})",
             "{\"type\":\"text_input\",\"data\":{\"text\":\"ab\xFF\"}}",  // not UTF-8
         }) {
        log.clear();
        send(frame);
        ASSERT_EQ(log.lines().size(), 1U) << frame;
        EXPECT_EQ(log.lines().front().rfind("Error handling message: ", 0), 0U) << frame;
    }
    EXPECT_TRUE(typist->requests.empty());
}

TEST_F(KeyboardServiceTest, OperationsRunOneAfterAnotherAndWaitingTextsAreMerged) {
    KeyboardService::pressText("he");  // starts at once
    KeyboardService::pressText("l");
    KeyboardService::pressText("lo+");
    KeyboardService::pressKey("Enter");
    KeyboardService::pressKey("^");  // key names are never merged, not even with each other
    KeyboardService::pressKey("a");
    KeyboardService::pressText("(w");
    KeyboardService::clearInput();
    KeyboardService::pressText("x");
    KeyboardService::pressText("y");
    EXPECT_EQ(typist->requests, Requests{"keys he"});

    const Requests expected{"keys he", "keys llo{+}", "keys {ENTER}", "keys ^",
                            "keys a",  "keys {(}w",   "clear",        "keys xy"};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        finishOldest(i % 2 == 0);  // a failed request ends like a finished one
        EXPECT_EQ(typist->openCount(), 1U);
    }
    EXPECT_EQ(typist->requests, expected);
    finishOldest();
    // Idle again: the next text starts at once, on its own.
    KeyboardService::pressText("z");
    EXPECT_EQ(typist->requests.back(), "keys z");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KeyboardServiceTest, AMessageOfTooManyKeysIsRefusedAndTheNextOneIsTypedAtOnce) {
    const std::vector<std::pair<std::string, std::string>> refused{
        {R"({"type":"key_press","data":{"key":"{a 2000000000}"}})", "2000000000"},
        {R"({"type":"key_press","data":{"key":"x{BACKSPACE 2147483647}"}})", "2147483648"},
        {R"({"type":"key_press","data":{"key":"{b 10001}"}})", "10001"},
        {R"({"type":"text_input","data":{"text":")" + std::string(10001, '+') + R"("}})", "10001"},
    };
    for (const auto& [frame, count] : refused) {
        log.clear();
        send(frame);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Refused to type " + count +
                                                        " keys from one message (at most 10000)"})
            << frame.substr(0, 60);
    }
    EXPECT_TRUE(typist->requests.empty());

    // Nothing waits behind them: the next message starts at once, and so does one at the limit.
    send(R"({"type":"text_input","data":{"text":"o"}})");
    EXPECT_EQ(typist->requests, Requests{"keys o"});
    finishOldest();
    send(R"({"type":"key_press","data":{"key":"{BACKSPACE 10000}"}})");
    EXPECT_EQ(typist->requests.back(), "keys {BACKSPACE 10000}");
}

TEST_F(KeyboardServiceTest, EachWaitingTextStandsOrFallsAlone) {
    typist->longestAccepted = 4;
    KeyboardService::pressText("he");  // running
    KeyboardService::pressText("a");
    KeyboardService::pressText(std::string("b\0c", 3));  // refused alone: dropped alone
    KeyboardService::pressText("de");
    KeyboardService::pressText("fgh");  // merged, "adefgh" would be refused: a request of its own
    KeyboardService::pressText("i");
    KeyboardService::pressText("vwxyz");  // too long even alone
    for (int i = 0; i < 2; ++i) {
        finishOldest();
    }
    EXPECT_EQ(typist->requests, (Requests{"keys he", "keys ade", "keys fghi"}));
    EXPECT_EQ(typist->openCount(), 1U);
    finishOldest();
    EXPECT_EQ(typist->openCount(), 0U);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KeyboardServiceTest, ARequestFromBeforeAShutdownDoesNotStartLaterOnes) {
    KeyboardService::pressText("a");
    KeyboardService::pressText("b");
    // A fresh start drops what waited.
    KeyboardService::shutdown();
    WebSocketServer::clearMessageHandlers();
    KeyboardService::initialize(typist);
    KeyboardService::pressText("c");
    EXPECT_EQ(typist->requests, (Requests{"keys a", "keys c"}));
    finishOldest();  // the request of before ends: "c" is still running, nothing new starts
    EXPECT_EQ(typist->requests, (Requests{"keys a", "keys c"}));
    KeyboardService::pressText("d");
    finishOldest();
    EXPECT_EQ(typist->requests, (Requests{"keys a", "keys c", "keys d"}));
}

// The Windows typist for real, up to the child: a stand-in powershell records each script.
TEST(KeyboardServiceOnPowerShell, WaitingTextsNeverMakeACommandLineThatCannotBeWritten) {
    testing::StandInPath path;
    const std::string records = (path.folder() / "records").string();
    std::filesystem::create_directory(records);
    // PATH holds the stand-in alone: other programs by their full names.
    path.program("powershell", "n=$(/bin/ls '" + records +
                                   "' | /usr/bin/wc -l)\nprintf '%s' \"$4\" > '" + records +
                                   "'/$n\n/bin/sleep 0.2");
    WebSocketServer::clearMessageHandlers();
    boost::asio::io_context context;
    KeyboardService::initialize(platform::createPowerShellKeyTypist(context));

    const std::string block(9000, 'k');  // within the keys one message may type
    KeyboardService::pressText("a");     // its child runs while the others arrive
    KeyboardService::pressText("b");
    KeyboardService::pressText(std::string(1, '\0'));  // no command line can carry it
    KeyboardService::pressText("c");
    for (int i = 0; i < 4; ++i) {
        KeyboardService::pressText(block);  // all four together would not fit one line
    }
    context.run();
    KeyboardService::shutdown();
    WebSocketServer::clearMessageHandlers();

    std::vector<std::string> scripts;
    for (std::size_t i = 0; std::filesystem::exists(records + "/" + std::to_string(i)); ++i) {
        std::ifstream file(records + "/" + std::to_string(i));
        scripts.emplace_back(std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>());
    }
    const std::vector<std::string> expected{platform::keyScript("a"),
                                            platform::keyScript("bc" + block + block + block),
                                            platform::keyScript(block)};
    std::string sizes;
    for (const auto& script : scripts) {
        sizes += std::to_string(script.size()) + " ";
    }
    ASSERT_EQ(scripts.size(), expected.size()) << "script sizes: " << sizes;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(scripts[i].size(), expected[i].size()) << i;
        EXPECT_TRUE(scripts[i] == expected[i]) << i;
        const auto line = platform::buildWindowsCommandLine(
            "powershell", platform::powerShellArguments(scripts[i]));
        EXPECT_LE(line.value_or(std::string(40000, ' ')).size(), 32766U) << i;
    }
}

}  // namespace
}  // namespace glideon
