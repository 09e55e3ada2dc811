/*
 * Drives sleep requests from a raw WebSocket frame down to a recording suspend back end and checks
 * what reaches the log. Handlers and back end sit behind static calls, so the fixture clears and
 * installs them before a test and undoes both afterwards. A test sends a frame, then may end the
 * pending child by hand through the recorder, which makes the outcome of a suspend a chosen value
 * instead of a real process.
 */
#include "core/services/system_service.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/server/web_socket_server.h"
#include "support/log_capture.h"
#include "support/recording_suspend.h"

namespace glideon {
namespace {

using Lines = std::vector<std::string>;

class SystemServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WebSocketServer::clearMessageHandlers();
        SystemService::initialize(suspend);
    }
    void TearDown() override {
        SystemService::shutdown();
        WebSocketServer::clearMessageHandlers();
    }
    void send(const std::string& frame) { WebSocketServer::_handleMessage(frame, FrameKind::Text); }

    std::shared_ptr<testing::RecordingSuspend> suspend =
        std::make_shared<testing::RecordingSuspend>();
    testing::LogCapture log;
};

TEST_F(SystemServiceTest, EverySleepMessageStartsItsOwnSuspendWithoutWaiting) {
    send(R"({"type":"sleep","data":{}})");
    // An unknown field inside data is ignored: this frame counts as a full second request.
    send(R"({"type":"sleep","data":{"extra":1}})");
    EXPECT_EQ(suspend->requests, 2) << "a running child neither merges nor refuses a request";
    EXPECT_EQ(suspend->pending.size(), 2U) << "neither request waited for its child";
    EXPECT_EQ(log.lines(), (Lines{"Sleep mode toggle", "Sleep mode toggle"}));

    log.clear();
    // Without a data object the frame fails before the toggle: the count stays at 2 and the one
    // line logged is the error, with no "Sleep mode toggle" in front.
    send(R"({"type":"sleep"})");
    EXPECT_EQ(suspend->requests, 2);
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_TRUE(log.lines()[0].starts_with("Error handling message: ")) << log.lines()[0];
}

struct ChildEnd {
    const char* name;
    boost::system::error_code error;
    platform::ProcessResult result;
    Lines expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ChildEnd& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SleepChildEnd : public SystemServiceTest, public ::testing::WithParamInterface<ChildEnd> {};

TEST_P(SleepChildEnd, IsLoggedByItsOutcome) {
    send(R"({"type":"sleep","data":{}})");
    // Drops the "Sleep mode toggle" line of the request, so that expected lists only what the end
    // of the child adds, which may be nothing.
    log.clear();
    suspend->finishWith(GetParam().error, GetParam().result);
    EXPECT_EQ(log.lines(), GetParam().expected);
}

const boost::system::error_code notFound(ENOENT, boost::system::system_category());

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SleepChildEnd,
    ::testing::Values(
        ChildEnd{"exit_0", {}, {0, "", ""}, {}},
        // Sleep refused by Windows still ends with 0: nothing to report.
        ChildEnd{"exit_0_with_error_text", {}, {0, "", "warning\n"}, {}},
        ChildEnd{"exit_1_error_text_as_it_came",
                 {},
                 {1, "", "boom\r\n"},
                 {"Error sending sleep command: boom\r\n"}},
        ChildEnd{"exit_137_without_text", {}, {137, "out", ""}, {"Error sending sleep command: "}},
        ChildEnd{"not_started",
                 notFound,
                 {},
                 {"Error toggling sleep mode with Windows API: " + notFound.message()}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemServiceTest, ABackEndThatThrowsIsLoggedAndTheNextRequestStillRuns) {
    suspend->throwOnUse = true;
    send(R"({"type":"sleep","data":{}})");
    EXPECT_EQ(log.lines(), (Lines{"Sleep mode toggle",
                                  "Error toggling sleep mode with Windows API: too many open "
                                  "files"}));
    suspend->throwOnUse = false;
    // Called directly, past the message handler. The count of 2 includes the request that threw,
    // while pending holds only the one that got through.
    SystemService::toggleSleep();
    EXPECT_EQ(suspend->requests, 2);
    EXPECT_EQ(suspend->pending.size(), 1U);

    log.clear();
    // TearDown calls shutdown again after this, so a second shutdown must do no harm.
    SystemService::shutdown();
    SystemService::toggleSleep();
    EXPECT_EQ(log.lines(),
              Lines{"Error toggling sleep mode with Windows API: no suspend back end"});
}

}  // namespace
}  // namespace glideon
