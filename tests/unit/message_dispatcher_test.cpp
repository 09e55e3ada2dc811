/*
 * Feeds raw frames straight to WebSocketServer::_handleMessage and checks what each one did to the
 * operating system and what it logged. One table drives a parameterized test: a case's payload
 * goes in, calls() gathers the effects as a list of strings, and the captured log is compared
 * after it. Handlers and pointer factors are reached through static functions, so the fixture
 * registers its extra handlers before each test and measures the factors against values read at
 * the start. Smaller tests cover a duplicate registration, recovery after a bad frame, and the
 * exact text of a volume update.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/protocol/message_fields.h"
#include "core/protocol/volume_update.h"
#include "core/server/web_socket_server.h"
#include "core/services/mouse_service.h"
#include "core/util/decimal_format.h"
#include "support/log_capture.h"
#include "support/recording_control_services.h"
#include "support/temporary_config_home.h"

namespace glideon {
namespace {

// The program's own handlers of every message type, over the real services; what they ask of
// the operating system is recorded. Two more types stand for a handler that fails.
class DispatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registering a type twice throws std::logic_error, so handlers must not outlive a test: a
        // second SetUp in the same process would otherwise fail here.
        WebSocketServer::addMessageHandler(
            "explode", [](const auto&) { throw std::runtime_error("operation refused"); });
        // Puts the peer's own text into the exception, so that a case can check how line breaks in
        // an error description are escaped before they are logged.
        WebSocketServer::addMessageHandler("explode_quoting", [](const auto& data) {
            throw std::runtime_error("no such key: " + readString(data, "key"));
        });
    }

    // What reached the operating system once the services' timers have run, and the pointer
    // settings that differ from a fresh start's.
    std::vector<std::string> calls() {
        // Settling comes first, because a call still waiting on a timer would be missing from the
        // list. It also lets the services log their late lines.
        services.settle();
        auto calls = services.backEndCalls();
        // Autostart shows as a file rather than as a recorded call, so it is looked up and added
        // as an entry. The entries made here follow the back end's calls in a fixed order, since
        // the test compares whole lists.
        if (std::filesystem::exists(config.autostartEntry())) {
            calls.push_back("autostart entry");
        }
        // An exact comparison suits an untouched value. A frame that set the factor to its
        // starting value again would leave no entry.
        if (MouseService::mouseSpeedFactor() != startSpeed) {
            calls.push_back("speed " + formatShortestDouble(MouseService::mouseSpeedFactor()));
        }
        if (MouseService::gyroSensitivityFactor() != startSensitivity) {
            calls.push_back("sensitivity " +
                            formatShortestDouble(MouseService::gyroSensitivityFactor()));
        }
        return calls;
    }

    // Members are built in this order and destroyed in reverse: the temporary config home exists
    // before the services and outlasts them, and the log capture starts after they are built.
    testing::TemporaryConfigHome config;
    testing::RecordingControlServices services;
    // Read once the services exist and before a test sends anything, so it is the baseline that
    // calls() compares with.
    const double startSpeed = MouseService::mouseSpeedFactor();
    const double startSensitivity = MouseService::gyroSensitivityFactor();
    testing::LogCapture log;
};

// One frame and its whole effect. The calls must match in number and order, so an empty list
// demands that nothing happened.
struct DispatchCase {
    // Also becomes the gtest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string payload;
    FrameKind kind;
    std::vector<std::string> expectedCalls;
    std::string expectedLog;  // exact line, or a prefix ending in ": ", or empty for silence
    // What the service logs after it, once the operating system has answered.
    std::vector<std::string> laterLog = {};
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DispatchCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The recorded pointer stands at 500, 400 before a move. Deltas 2.5 and -2.5 round to 3 and -3,
// giving 503 397, while 0.4 and -0.5 round to 0 and -1, giving 500 399. A percentage becomes a
// factor by division by 50, so 75 gives 1.5.
std::vector<DispatchCase> dispatchCases() {
    const auto text = FrameKind::Text;
    // Ends in ": ", so the test takes it as a prefix and leaves the wording of the description
    // open.
    const std::string error = "Error handling message: ";
    return {
        {"sleep_with_empty_data",
         R"({"type":"sleep","data":{}})",
         text,
         {"suspend"},
         "Sleep mode toggle"},
        {"sleep_without_data", R"({"type":"sleep"})", text, {}, error},
        {"data_not_object", R"({"type":"sleep","data":[]})", text, {}, error},
        {"type_not_string", R"({"type":5,"data":{}})", text, {}, error},
        {"array_message", R"([1,2])", text, {}, error},
        {"not_json", "hello", text, {}, error},
        {"truncated_json", R"({"type":"sleep","data":{})", text, {}, error},
        {"binary_frame", R"({"type":"sleep","data":{}})", FrameKind::Binary, {}, error},
        {"unknown_type", R"({"type":"warp","data":{}})", text, {}, "Unknown message type: warp"},
        {"type_is_case_sensitive",
         R"({"type":"Mouse_Move","data":{"deltaX":1,"deltaY":1}})",
         text,
         {},
         "Unknown message type: Mouse_Move"},
        {"extra_members_ignored",
         R"({"type":"mouse_down","id":7,"data":{"button":"left","extra":true}})",
         text,
         {"cursor event 0x02"},
         ""},
        // Text from the peer can neither end the log line nor forge another one.
        {"line_feed_in_type",
         R"({"type":"x\nWebSocket server stopped","data":{}})",
         text,
         {},
         "Unknown message type: x\\nWebSocket server stopped"},
        {"terminal_controls_in_type",
         R"({"type":"\u001b[2J\r\u0085","data":{}})",
         text,
         {},
         "Unknown message type: \\x1b[2J\\r\\u0085"},
        {"peer_text_in_error_description",
         R"({"type":"explode_quoting","data":{"key":"a\r\nClient connected"}})",
         text,
         {},
         "Error handling message: no such key: a\\r\\nClient connected"},
        {"operation_failure_logged",
         R"({"type":"explode","data":{}})",
         text,
         {},
         "Error handling message: operation refused"},
        // Pointer moves: halves away from zero, integers unchanged, failures silent.
        {"move_rounds_halves",
         R"({"type":"mouse_move","data":{"deltaX":2.5,"deltaY":-2.5}})",
         text,
         {"cursor get", "cursor set 503 397"},
         ""},
        {"move_integers",
         R"({"type":"mouse_move","data":{"deltaX":4,"deltaY":0}})",
         text,
         {"cursor get", "cursor set 504 400"},
         ""},
        {"move_small_fraction",
         R"({"type":"mouse_move","data":{"deltaX":0.4,"deltaY":-0.5}})",
         text,
         {"cursor get", "cursor set 500 399"},
         ""},
        {"move_string_is_silent",
         R"({"type":"mouse_move","data":{"deltaX":"5","deltaY":0}})",
         text,
         {},
         ""},
        {"move_missing_member_is_silent",
         R"({"type":"mouse_move","data":{"deltaX":1}})",
         text,
         {},
         ""},
        {"move_too_large_is_silent",
         R"({"type":"mouse_move","data":{"deltaX":1e300,"deltaY":0}})",
         text,
         {},
         ""},
        {"move_without_data_is_logged", R"({"type":"mouse_move"})", text, {}, error},
        // Number kinds: 30 is an integer, everything else is floating-point.
        {"sensitivity_integer",
         R"({"type":"gyro_sensitivity","data":{"value":75}})",
         text,
         {"sensitivity 1.5"},
         "Gyro sensitivity: 75%"},
        {"sensitivity_whole_float",
         R"({"type":"gyro_sensitivity","data":{"value":75.0}})",
         text,
         {},
         error},
        {"sensitivity_exponent",
         R"({"type":"gyro_sensitivity","data":{"value":3e1}})",
         text,
         {},
         error},
        {"sensitivity_beyond_int64",
         R"({"type":"gyro_sensitivity","data":{"value":9223372036854775808}})",
         text,
         {},
         error},
        {"sensitivity_below_int64",
         R"({"type":"gyro_sensitivity","data":{"value":-9223372036854775809}})",
         text,
         {},
         error},
        {"sensitivity_int64_limits",
         R"({"type":"gyro_sensitivity","data":{"value":-9223372036854775808}})",
         text,
         {"sensitivity -184467440737095520.0"},
         "Gyro sensitivity: -9223372036854775808%"},
        {"gyro_floats",
         R"({"type":"gyro_data","data":{"alpha":0.0,"beta":1e1,"gamma":-2.5}})",
         text,
         {},
         "Gyro data: alpha=0.0, beta=10.0, gamma=-2.5"},
        {"gyro_integer_fails",
         R"({"type":"gyro_data","data":{"alpha":0,"beta":1.0,"gamma":1.0}})",
         text,
         {},
         error},
        {"gyro_huge_integer_literal_is_float",
         R"({"type":"gyro_data","data":{"alpha":18446744073709551615,"beta":1.0,"gamma":1.0}})",
         text,
         {},
         "Gyro data: alpha=18446744073709552000.0, beta=1.0, gamma=1.0"},
        {"config_empty_does_nothing", R"({"type":"config","data":{}})", text, {}, ""},
        {"config_speed",
         R"({"type":"config","data":{"mouse_speed":75}})",
         text,
         {"speed 1.5"},
         "Mouse speed set to: 1.5 x (75%)"},
        {"config_null_speed_fails",
         R"({"type":"config","data":{"mouse_speed":null}})",
         text,
         {},
         error},
        {"media_without_value",
         R"({"type":"media_control","data":{"action":"volume_mute"}})",
         text,
         {"media key 0xAD"},
         ""},
        {"media_null_value",
         R"({"type":"media_control","data":{"action":"volume_mute","value":null}})",
         text,
         {"media key 0xAD"},
         ""},
        {"media_integer_value",
         R"({"type":"media_control","data":{"action":"volume","value":30}})",
         text,
         {"media set 30"},
         "Setting volume to 30%",
         {"Volume set successfully"}},
        {"media_float_value_fails",
         R"({"type":"media_control","data":{"action":"volume","value":30.5}})",
         text,
         {},
         error},
        {"auto_start_string_fails",
         R"({"type":"auto_start","data":{"enable":"true"}})",
         text,
         {},
         error},
        {"auto_start_boolean",
         R"({"type":"auto_start","data":{"enable":true}})",
         text,
         {"autostart entry"},
         "Auto start: true"},
        {"button_null_fails", R"({"type":"mouse_down","data":{"button":null}})", text, {}, error},
    };
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class DispatchTable : public DispatcherTest, public ::testing::WithParamInterface<DispatchCase> {};

// Splits the log from its end: the last lines are held against laterLog, and what remains must be
// silence or a single line.
TEST_P(DispatchTable, DecodesChecksAndDispatches) {
    const auto& testCase = GetParam();
    // Failures have to end up in the log, since an exception leaving this call would fail the
    // test.
    WebSocketServer::_handleMessage(testCase.payload, testCase.kind);

    // Must run before the log is read: calls() settles the services, and only then are lines such
    // as "Volume set successfully" present.
    EXPECT_EQ(calls(), testCase.expectedCalls);
    auto lines = log.lines();
    // Capped at the number of lines, so that a missing late line shows as a mismatch instead of
    // moving the iterator before the beginning. For media_integer_value there are two lines and
    // one is late, which leaves "Setting volume to 30%" for the checks below.
    const auto later = std::min(lines.size(), testCase.laterLog.size());
    EXPECT_EQ(std::vector(lines.end() - later, lines.end()), testCase.laterLog);
    lines.resize(lines.size() - later);
    if (testCase.expectedLog.empty()) {
        // The message is evaluated only on failure, when there is a first line to show.
        EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
        // Stops the test here if the count is wrong, because the checks below read the first line.
        ASSERT_EQ(lines.size(), 1U);
        if (testCase.expectedLog.ends_with(": ")) {
            EXPECT_TRUE(lines[0].starts_with(testCase.expectedLog)) << lines[0];
            EXPECT_GT(lines[0].size(), testCase.expectedLog.size()) << "no error description";
        } else {
            EXPECT_EQ(lines[0], testCase.expectedLog);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, DispatchTable, ::testing::ValuesIn(dispatchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatcherTest, EveryTypeHasAtMostOneHandler) {
    // The fixture's services have already registered "sleep", so this is the second handler for
    // it.
    EXPECT_THROW(WebSocketServer::addMessageHandler("sleep", [](const auto&) {}), std::logic_error);
}

// The lone brace fails to parse. The exact list shows that the bad frame caused no call and that
// the next one was still dispatched.
TEST_F(DispatcherTest, AFailedFrameDoesNotDisturbTheNext) {
    WebSocketServer::_handleMessage("{", FrameKind::Text);
    WebSocketServer::_handleMessage(R"({"type":"sleep","data":{}})", FrameKind::Text);
    EXPECT_EQ(calls(), std::vector<std::string>{"suspend"});
}

// Compares text rather than parsed JSON, so added white space or a changed member order fails too.
TEST(VolumeUpdate, IsCompactWithTypeBeforeData) {
    EXPECT_EQ(makeVolumeUpdate(57), R"({"type":"volume_update","data":{"value":57}})");
    EXPECT_EQ(makeVolumeUpdate(0), R"({"type":"volume_update","data":{"value":0}})");
}

}  // namespace
}  // namespace glideon
