#include "core/services/mouse_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/server/web_socket_server.h"
#include "support/log_capture.h"
#include "support/recording_cursor.h"

namespace glideon {
namespace {

using Calls = std::vector<std::string>;

// The service on a real loop with its real 2 ms timer; only the cursor is a stand-in.
class MouseServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WebSocketServer::clearMessageHandlers();
        MouseService::initialize(context, cursor);
    }
    void TearDown() override {
        MouseService::shutdown();
        WebSocketServer::clearMessageHandlers();
    }

    // Lets every armed batch timer fire.
    void settle() {
        context.restart();
        context.run_for(std::chrono::milliseconds(30));
    }

    void send(const std::string& frame) { WebSocketServer::_handleMessage(frame, FrameKind::Text); }

    // Sends the frames of each 2 ms period, letting its batch timer fire before the next.
    void sendInPeriods(const std::vector<std::vector<std::string>>& periods) {
        for (const auto& period : periods) {
            for (const auto& frame : period) {
                send(frame);
            }
            settle();
        }
    }

    boost::asio::io_context context;
    std::shared_ptr<testing::RecordingCursor> cursor = std::make_shared<testing::RecordingCursor>();
    testing::LogCapture log;
};

TEST_F(MouseServiceTest, MovementsWithinOnePeriodMoveTheCursorOnce) {
    send(R"({"type":"mouse_move","data":{"deltaX":3,"deltaY":0}})");
    send(R"({"type":"mouse_move","data":{"deltaX":4,"deltaY":-2}})");
    EXPECT_TRUE(cursor->calls.empty()) << "nothing moves before the timer fires";
    settle();
    EXPECT_EQ(cursor->calls, (Calls{"get", "set 507 398"}));

    // The next movement arms a new timer.
    MouseService::moveMouse(-7, 2);
    settle();
    EXPECT_EQ(cursor->calls, (Calls{"get", "set 507 398", "get", "set 500 400"}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MouseServiceTest, MovementsThatCancelOutTouchNothing) {
    MouseService::moveMouse(3, 0);
    MouseService::moveMouse(-3, 0);
    settle();
    EXPECT_TRUE(cursor->calls.empty());
}

TEST_F(MouseServiceTest, EachMovementIsScaledAndRoundedOnItsOwn) {
    struct Case {
        std::int64_t speed;
        std::vector<std::pair<std::int64_t, std::int64_t>> moves;
        Calls expected;
    };
    const std::vector<Case> cases{
        {25, {{1, 0}, {-1, 0}, {1, 0}}, {"get", "set 501 400"}},  // 0.5: 1 → 1, -1 → -1
        {20, {{1, 1}, {1, 1}, {1, 1}}, {}},                       // 0.4: 1 → 0, always lost
        {75, {{1, -1}}, {"get", "set 502 398"}},                  // 1.5: halves away from zero
        {0, {{100, 100}}, {}},                                    // speed 0 stops everything
        {-50, {{10, 0}}, {"get", "set 490 400"}},                 // negative reverses
    };
    for (const auto& testCase : cases) {
        cursor->calls.clear();
        cursor->position = {500, 400};
        MouseService::setMouseSpeed(testCase.speed);
        for (const auto& [x, y] : testCase.moves) {
            MouseService::moveMouse(x, y);
        }
        settle();
        EXPECT_EQ(cursor->calls, testCase.expected) << "speed " << testCase.speed;
    }
}

// A back end that cannot read the position (uinput, the RemoteDesktop portal) is moved by the
// same sums as one that can: each move scaled and rounded on its own, summed over the period,
// one move per batch, and the position never read or set.
TEST_F(MouseServiceTest, ARelativeOnlyBackEndIsMovedByThePendingSums) {
    const auto move = [](const std::string& x, const std::string& y) {
        return R"({"type":"mouse_move","data":{"deltaX":)" + x + R"(,"deltaY":)" + y + "}}";
    };
    const auto gyro = [](const std::string& gamma) {
        return R"({"type":"gyro_data","data":{"alpha":0.0,"beta":0.0,"gamma":)" + gamma + "}}";
    };
    struct Case {
        std::string name;
        std::int64_t speed;
        std::vector<std::vector<std::string>> periods;  // the frames of each 2 ms period
        Calls expected;
    };
    const std::vector<Case> cases{
        {"one move per period, of the sum",
         50,
         {{move("3", "0"), move("4", "-2")}, {move("-7", "2")}},
         {"move 7 -2", "move -7 2"}},
        {"moves that cancel out send nothing", 50, {{move("3", "0"), move("-3", "0")}}, {}},
        {"each move rounded on its own, halves away from zero",
         75,
         {{move("1", "-1"), move("1", "-1")}},
         {"move 4 -4"}},
        {"a remainder is never carried", 20, {{move("1", "1"), move("1", "1")}}, {}},
        {"at 0.5, 1 and -1 count",
         25,
         {{move("1", "0"), move("-1", "0"), move("1", "0")}},
         {"move 1 0"}},
        {"frame deltas are rounded before they are scaled",
         50,
         {{move("2.5", "0.4")}},
         {"move 3 0"}},
        {"the gyroscope's moves join the batch",
         50,
         {{gyro("0.0")}, {gyro("10.0"), move("1", "1")}},
         {"move 3 1"}},
        {"a sum beyond 32 bits reaches the back end whole",
         50,
         {{move("4000000000", "0"), move("1000000000", "-5")}},
         {"move 5000000000 -5"}},
    };
    cursor->relativeOnly = true;
    for (const auto& testCase : cases) {
        cursor->calls.clear();
        WebSocketServer::clearMessageHandlers();
        MouseService::initialize(context, cursor);
        MouseService::setMouseSpeed(testCase.speed);
        log.clear();
        sendInPeriods(testCase.periods);
        EXPECT_EQ(cursor->calls, testCase.expected) << testCase.name;
        const auto lines = log.lines();
        EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("Gyro");
        })) << testCase.name;
    }

    // A back end that fails is reported as any failed move; the next batch starts from zero.
    cursor->calls.clear();
    cursor->throwOnUse = true;
    MouseService::moveMouse(2, 3);
    settle();
    cursor->throwOnUse = false;
    MouseService::moveMouse(1, 1);
    settle();
    EXPECT_EQ(cursor->calls, (Calls{"move 2 3", "move 1 1"}));
    EXPECT_EQ(log.lines(), Calls{"Error moving mouse with Windows API: display gone"});
}

// A "mouse_scroll" frame; the members are JSON text as they stand ("1e400", "null").
std::string scrollFrame(const std::string& x, const std::string& y) {
    return R"({"type":"mouse_scroll","data":{"deltaX":)" + x + R"(,"deltaY":)" + y + "}}";
}

// Wheel turns join the movement's batch: one timer, one flush, the movement first. What is
// below the back end's step (1/120 notch on Windows, a whole notch on X11) waits for more.
TEST_F(MouseServiceTest, WheelTurnsShareTheMovementBatchAndKeepTheirRemainder) {
    const std::string move = R"({"type":"mouse_move","data":{"deltaX":3,"deltaY":-2}})";
    struct Case {
        std::string name;
        std::int32_t step;
        std::vector<std::vector<std::string>> periods;  // the frames of each 2 ms period
        Calls expected;
    };
    const std::vector<Case> cases{
        {"scroll and move in one period: one read, one write, then the wheels",
         1,
         {{scrollFrame("0", "1"), move, scrollFrame("0.5", "0.25"), move}},
         {"get", "set 506 396", "wheel 60 150"}},
        {"periods keep their order; a scroll alone leaves the cursor alone",
         1,
         {{scrollFrame("0", "-1")}, {move}, {scrollFrame("2", "0")}},
         {"wheel 0 -120", "get", "set 503 398", "wheel 240 0"}},
        {"whole notches only; the remainder is carried, sign and all",
         120,
         {{scrollFrame("0", "0.4")},
          {scrollFrame("0", "0.7")},      // 1.1: one click, 0.1 left
          {scrollFrame("0", "-0.3")},     // -0.2
          {scrollFrame("-1.5", "-1")},    // -1.5 and -1.2
          {scrollFrame("-0.5", "0.2")}},  // -1.0 and 0.0
         {"wheel 0 120", "wheel -120 -120", "wheel -120 0"}},
        {"ten tenths make one click",
         120,
         std::vector<std::vector<std::string>>(10, {scrollFrame("0.1", "0")}),
         {"wheel 120 0"}},
        {"fractions of a notch go out as they are where the system takes them",
         1,
         {{scrollFrame("0.0125", "-0.0125"), scrollFrame("0.0125", "-0.0125")}},
         {"wheel 4 -4"}},  // 1.5 units each, rounded half away from zero
        {"bad kinds and values are dropped whole; a good frame beside them counts",
         120,
         {{scrollFrame(R"("1")", "0"), scrollFrame("1", "null"), scrollFrame("true", "1"),
           R"({"type":"mouse_scroll","data":{"deltaX":1}})", scrollFrame("1", "1e400"),
           scrollFrame("1e300", "1"), scrollFrame("[1]", "1"), scrollFrame("1", "0")}},
         {"wheel 120 0"}},
        {"a pending turn is capped at 1000 notches, and nothing is left over after it",
         120,
         {{scrollFrame("0", "1e6"), scrollFrame("-5e15", "0")}, {scrollFrame("0", "0")}},
         {"wheel -120000 120000"}},
    };
    for (const auto& testCase : cases) {
        cursor->calls.clear();
        cursor->position = {500, 400};
        cursor->step = testCase.step;
        WebSocketServer::clearMessageHandlers();
        MouseService::initialize(context, cursor);
        sendInPeriods(testCase.periods);
        EXPECT_EQ(cursor->calls, testCase.expected) << testCase.name;
        EXPECT_TRUE(log.lines().empty()) << testCase.name;
    }

    // A back end that fails is reported, like a failed move.
    cursor->calls.clear();
    cursor->throwOnUse = true;
    MouseService::scrollMouse(0, 1);
    settle();
    EXPECT_EQ(cursor->calls, Calls{"wheel 0 120"});
    EXPECT_EQ(log.lines(), Calls{"Error scrolling mouse with Windows API: display gone"});
}

TEST_F(MouseServiceTest, SpeedIsLoggedInShortestForm) {
    send(R"({"type":"config","data":{"mouse_speed":50}})");
    send(R"({"type":"config","data":{"mouse_speed":33}})");
    send(R"({"type":"config","data":{"mouse_speed":0}})");
    send(R"({"type":"config","data":{}})");
    send(R"({"type":"config","data":{"mouse_speed":5000000}})");
    send(R"({"type":"gyro_data","data":{"alpha":0.0001,"beta":1e-7,"gamma":-0.0}})");
    EXPECT_EQ(log.lines(),
              (Calls{"Mouse speed set to: 1.0 x (50%)", "Mouse speed set to: 0.66 x (33%)",
                     "Mouse speed set to: 0.0 x (0%)", "Mouse speed set to: 100000.0 x (5000000%)",
                     "Gyro data: alpha=0.0001, beta=1e-7, gamma=-0.0"}));
    log.clear();
    EXPECT_EQ(MouseService::mouseSpeedFactor(), 100000.0);
}

TEST_F(MouseServiceTest, OnlyTheExactNameLeftIsTheLeftButton) {
    const std::vector<std::pair<std::string, Calls>> cases{
        {"left", {"event 0x02", "event 0x04"}},  {"Left", {"event 0x08", "event 0x10"}},
        {"right", {"event 0x08", "event 0x10"}}, {"middle", {"event 0x08", "event 0x10"}},
        {"", {"event 0x08", "event 0x10"}},
    };
    for (const auto& [button, expected] : cases) {
        cursor->calls.clear();
        send(R"({"type":"mouse_down","data":{"button":")" + button + R"("}})");
        send(R"({"type":"mouse_up","data":{"button":")" + button + R"("}})");
        EXPECT_EQ(cursor->calls, expected) << "button \"" << button << "\"";
    }
    // Buttons act at once, even at speed 0 and with movement still pending.
    cursor->calls.clear();
    MouseService::moveMouse(5, 5);
    MouseService::setMouseSpeed(0);
    send(R"({"type":"mouse_down","data":{"button":"left"}})");
    EXPECT_EQ(cursor->calls, Calls{"event 0x02"});
}

TEST_F(MouseServiceTest, GyroscopeSmoothsAndMovesByGammaAndBeta) {
    EXPECT_EQ(MouseService::gyroSensitivityFactor(), 2.0);
    MouseService::handleGyroData(0.0, 0.0, 0.0);  // the first sample only primes
    settle();
    EXPECT_TRUE(cursor->calls.empty());

    MouseService::handleGyroData(0.0, 0.0, 10.0);  // 0.1 × 10 × 2.0
    settle();
    EXPECT_EQ(cursor->calls, (Calls{"get", "set 502 400"}));
}

TEST_F(MouseServiceTest, GyroscopeWorkedExample) {
    // Sensitivity 1.0: smoothed (0,0,0) becomes (5,-2,1) and the movement is (1,-2).
    send(R"({"type":"gyro_sensitivity","data":{"value":50}})");
    send(R"({"type":"gyro_data","data":{"alpha":0.0,"beta":0.0,"gamma":0.0}})");
    send(R"({"type":"gyro_data","data":{"alpha":50.0,"beta":-20.0,"gamma":10.0}})");
    settle();
    EXPECT_EQ(cursor->calls, (Calls{"get", "set 501 398"}));
    EXPECT_EQ(log.lines(),
              (Calls{"Gyro sensitivity: 50%", "Gyro data: alpha=0.0, beta=0.0, gamma=0.0",
                     "Gyro data: alpha=50.0, beta=-20.0, gamma=10.0"}));
}

TEST_F(MouseServiceTest, GyroSampleEqualToTheSmoothedValuesMovesNothing) {
    MouseService::handleGyroData(1.5, 2.5, 3.5);
    MouseService::handleGyroData(1.5, 2.5, 3.5);
    settle();
    EXPECT_TRUE(cursor->calls.empty());
}

// A sample that cannot be used is refused before it touches the smoothed state, so the
// samples after it work as if it had never come.
TEST_F(MouseServiceTest, AnUnusableGyroSampleLeavesTheStateAsItWas) {
    const std::string zero = R"({"alpha":0.0,"beta":0.0,"gamma":0.0})";
    const std::string ten = R"({"alpha":0.0,"beta":0.0,"gamma":10.0})";
    struct Case {
        std::string sensitivity;  // while the unusable sample arrives
        std::vector<std::string> samples;
    };
    const std::vector<Case> cases{
        // An infinite angle, before and after the first sample.
        {"100",
         {R"({"alpha":0.0,"beta":0.0,"gamma":1e400})", zero,
          R"({"alpha":0.0,"beta":0.0,"gamma":1e400})"}},
        // Infinity on the angle that moves nothing poisons as well.
        {"100",
         {R"({"alpha":-1e400,"beta":0.0,"gamma":0.0})", zero,
          R"({"alpha":-1e400,"beta":0.0,"gamma":0.0})"}},
        // Finite angles whose movement is not: 0.1 × 1e300 × (2^63 / 50).
        {"9223372036854775807", {zero, R"({"alpha":0.0,"beta":0.0,"gamma":1e300})"}},
    };
    for (const auto& testCase : cases) {
        log.clear();
        cursor->calls.clear();
        cursor->position = {500, 400};
        WebSocketServer::clearMessageHandlers();
        MouseService::initialize(context, cursor);  // a fresh state: not primed
        send(R"({"type":"gyro_sensitivity","data":{"value":)" + testCase.sensitivity + "}}");
        for (const auto& sample : testCase.samples) {
            send(R"({"type":"gyro_data","data":)" + sample + "}");
        }
        send(R"({"type":"gyro_sensitivity","data":{"value":100}})");
        send(R"({"type":"gyro_data","data":)" + ten + "}");  // 0.1 × 10 × 2.0 from zero
        settle();
        EXPECT_EQ(cursor->calls, (Calls{"get", "set 502 400"})) << testCase.samples.back();
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.starts_with("Error handling message: ");
                                }),
                  static_cast<long>(testCase.samples.size()) - 1)
            << testCase.samples.back();
    }
}

TEST_F(MouseServiceTest, HandlerKindChecks) {
    send(R"({"type":"gyro_sensitivity","data":{"value":75.0}})");
    EXPECT_EQ(MouseService::gyroSensitivityFactor(), 2.0);
    send(R"({"type":"gyro_sensitivity","data":{"value":75}})");
    EXPECT_EQ(MouseService::gyroSensitivityFactor(), 1.5);
    send(R"({"type":"gyro_data","data":{"alpha":0,"beta":0.0,"gamma":0.0}})");
    send(R"({"type":"config","data":{"mouse_speed":null}})");
    send(R"({"type":"mouse_down","data":{}})");
    send(R"({"type":"mouse_move","data":{"deltaX":"5","deltaY":0}})");
    settle();
    EXPECT_TRUE(cursor->calls.empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], "Gyro sensitivity: 75%");
    for (const std::size_t i : {0U, 2U, 3U, 4U}) {
        EXPECT_TRUE(lines[i].starts_with("Error handling message: ")) << lines[i];
    }
}

TEST_F(MouseServiceTest, FailuresDropTheBatchAndAreReportedAsThePlatformSays) {
    cursor->failGet = true;
    MouseService::moveMouse(10, 10);
    settle();
    EXPECT_EQ(cursor->calls, Calls{"get"});
    cursor->failGet = false;
    MouseService::moveMouse(1, 1);
    settle();
    EXPECT_EQ(cursor->calls, (Calls{"get", "get", "set 501 401"})) << "the next batch starts at 0";
    EXPECT_TRUE(log.lines().empty());

    cursor->throwOnUse = true;
    MouseService::moveMouse(1, 1);
    settle();
    MouseService::mouseDown("left");
    MouseService::mouseUp("left");
    EXPECT_EQ(log.lines(), (Calls{"Error moving mouse with Windows API: display gone",
                                  "Error triggering mouse down with Windows API: display gone",
                                  "Error triggering mouse up with Windows API: display gone"}));
}

TEST_F(MouseServiceTest, ExtremeValuesTakeTheQuietPathWithoutUndefinedBehaviour) {
    // A target beyond the screen is passed on unchanged; one beyond 32 bits is dropped.
    MouseService::moveMouse(-100000, 3000000);
    settle();
    EXPECT_EQ(cursor->calls, (Calls{"get", "set -99500 3000400"}));
    cursor->calls.clear();
    MouseService::moveMouse(INT64_C(5000000000), 0);
    settle();
    EXPECT_EQ(cursor->calls, Calls{"get"});

    // A sum that would overflow, or a product beyond 64 bits, is not added.
    cursor->calls.clear();
    const std::int64_t half = INT64_C(1) << 62;
    MouseService::moveMouse(half, 0);
    MouseService::moveMouse(half, 0);       // 2^63 does not fit
    MouseService::moveMouse(INT64_MAX, 0);  // as a double it is 2^63
    MouseService::moveMouse(-half, 0);      // back to 0 if nothing else was added
    send(R"({"type":"mouse_move","data":{"deltaX":1e300,"deltaY":0}})");
    settle();
    EXPECT_TRUE(cursor->calls.empty()) << "the pending sum is back to 0";

    // A gyroscope product that is not finite reaches the dispatcher's log.
    log.clear();
    MouseService::handleGyroData(0.0, 0.0, 0.0);
    send(R"({"type":"gyro_data","data":{"alpha":0.0,"beta":0.0,"gamma":1e308}})");
    send(R"({"type":"gyro_sensitivity","data":{"value":9223372036854775807}})");
    send(R"({"type":"gyro_data","data":{"alpha":0.0,"beta":0.0,"gamma":-1e308}})");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[2], "Gyro sensitivity: 9223372036854775807%");
    EXPECT_TRUE(lines[1].starts_with("Error handling message: ")) << lines[1];
    EXPECT_TRUE(lines[4].starts_with("Error handling message: ")) << lines[4];
}

}  // namespace
}  // namespace glideon
