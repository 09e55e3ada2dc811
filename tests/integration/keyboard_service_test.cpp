#include "core/services/keyboard_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/server/web_socket_server.h"
#include "support/log_capture.h"
#include "support/recording_key_typist.h"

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

}  // namespace
}  // namespace glideon
