// Every control message a phone sends, and the service operation it becomes: the dispatcher's
// table, one block per service. Each service's `initialize` enters its block. An entry reads
// and checks every member first, then logs and calls, so a malformed message reaches no
// service.
#include <cstdint>
#include <optional>
#include <string>

#include "core/log/debug_log.h"
#include "core/protocol/message_fields.h"
#include "core/protocol/mouse_move_message.h"
#include "core/protocol/mouse_scroll_message.h"
#include "core/server/web_socket_server.h"
#include "core/services/auto_start_service.h"
#include "core/services/keyboard_service.h"
#include "core/services/media_service.h"
#include "core/services/mouse_service.h"
#include "core/services/system_service.h"
#include "core/util/decimal_format.h"

namespace glideon {

using Data = boost::json::object;

// The handlers capture nothing: they call static members, so no service object has to outlive the
// dispatcher's table.
void MouseService::registerMessageHandlers() {
    WebSocketServer::addMessageHandler("mouse_move", [](const Data& data) {
        // Pointer moves arrive by the hundred per second: a bad one is dropped silently.
        try {
            // Both deltas are read before the pointer moves, and the catch also swallows what
            // `moveMouse` itself raises.
            const auto deltas = readMouseMoveDeltas(data);
            moveMouse(deltas.deltaX, deltas.deltaY);
        } catch (...) {
        }
    });
    WebSocketServer::addMessageHandler("mouse_scroll", [](const Data& data) {
        // As frequent as moves, and dropped as quietly.
        try {
            const auto deltas = readMouseScrollDeltas(data);
            scrollMouse(deltas.deltaX, deltas.deltaY);
        } catch (...) {
        }
    });
    // The member is read while the argument is evaluated, so a bad one raises before `mouseDown`
    // is entered. The button's name is passed on as it came.
    WebSocketServer::addMessageHandler(
        "mouse_down", [](const Data& data) { mouseDown(readString(data, "button")); });
    WebSocketServer::addMessageHandler(
        "mouse_up", [](const Data& data) { mouseUp(readString(data, "button")); });
    WebSocketServer::addMessageHandler("config", [](const Data& data) {
        // The member is optional: a "config" without it leaves the speed as it was.
        if (data.contains("mouse_speed")) {
            setMouseSpeed(readInteger(data, "mouse_speed"));
        }
    });
    WebSocketServer::addMessageHandler("gyro_data", [](const Data& data) {
        const double alpha = readFloatingPoint(data, "alpha");
        const double beta = readFloatingPoint(data, "beta");
        const double gamma = readFloatingPoint(data, "gamma");
        // Logged only once all three angles are read, so a message with a bad gamma leaves no such
        // line.
        debugLog("Gyro data: alpha=" + formatShortestDouble(alpha) +
                 ", beta=" + formatShortestDouble(beta) + ", gamma=" + formatShortestDouble(gamma));
        handleGyroData(alpha, beta, gamma);
    });
    WebSocketServer::addMessageHandler("gyro_sensitivity", [](const Data& data) {
        const std::int64_t value = readInteger(data, "value");
        debugLog("Gyro sensitivity: " + std::to_string(value) + "%");
        // 50 is the neutral setting: 50 gives a factor of 1.0, 25 gives 0.5 and 100 gives 2.0.
        setGyroSensitivityFactor(static_cast<double>(value) / 50.0);
    });
}

void KeyboardService::registerMessageHandlers() {
    // Key names and text take separate paths: `pressText` escapes its string, while a key name may
    // carry SendKeys notation such as a repeat count.
    WebSocketServer::addMessageHandler("key_press",
                                       [](const Data& data) { pressKey(readString(data, "key")); });
    WebSocketServer::addMessageHandler(
        "text_input", [](const Data& data) { pressText(readString(data, "text")); });
    // Clearing joins the same queue as the keys, so text, clear, text runs in that order; the
    // clear between them also keeps the two texts from being merged.
    WebSocketServer::addMessageHandler("clear_input", [](const Data&) { clearInput(); });
}

void MediaService::registerMessageHandlers() {
    WebSocketServer::addMessageHandler("media_control", [](const Data& data) {
        const std::string action = readString(data, "action");
        // Read for every action, though only "volume" uses it: "next" with a value of 5 still just
        // presses the key. These reads stand outside the `try` in `controlMedia`, which therefore
        // does not swallow a malformed member.
        const std::optional<std::int64_t> value = readOptionalInteger(data, "value");
        controlMedia(action, value);
    });
}

void SystemService::registerMessageHandlers() {
    WebSocketServer::addMessageHandler("sleep", [](const Data&) {
        debugLog("Sleep mode toggle");
        toggleSleep();
    });
}

void AutoStartService::registerMessageHandlers() {
    WebSocketServer::addMessageHandler("auto_start", [](const Data& data) {
        const bool enable = readBoolean(data, "enable");
        debugLog(std::string("Auto start: ") + (enable ? "true" : "false"));
        // The returned bool is dropped and no reply is sent from here; an exception in the
        // registration shows only as the log line from `guarded`.
        toggleAutoStart(enable);
    });
}

}  // namespace glideon
