// The dispatcher's entries for the pointer messages: read and check every member first,
// then log and call.
#include "core/log/debug_log.h"
#include "core/protocol/message_fields.h"
#include "core/protocol/mouse_move_message.h"
#include "core/protocol/mouse_scroll_message.h"
#include "core/server/web_socket_server.h"
#include "core/services/mouse_service.h"
#include "core/util/decimal_format.h"

namespace glideon {

// The lambdas capture nothing and call static methods, so each message acts on whatever state the
// service holds when it arrives.
void MouseService::registerMessageHandlers() {
    WebSocketServer::addMessageHandler("mouse_move", [](const boost::json::object& data) {
        // Pointer moves arrive by the hundred per second: a bad one is dropped silently.
        try {
            // Both axes are read before `moveMouse` runs, so a throw here queues neither of them.
            const auto deltas = readMouseMoveDeltas(data);
            moveMouse(deltas.deltaX, deltas.deltaY);
        } catch (...) {
        }
    });
    WebSocketServer::addMessageHandler("mouse_scroll", [](const boost::json::object& data) {
        // As frequent as moves, and dropped as quietly.
        try {
            // These are notches as doubles, not pixels: `scrollMouse` turns 0.5 into 60 wheel
            // units, which wait there if the back end's step is larger.
            const auto deltas = readMouseScrollDeltas(data);
            scrollMouse(deltas.deltaX, deltas.deltaY);
        } catch (...) {
        }
    });
    WebSocketServer::addMessageHandler("mouse_down", [](const boost::json::object& data) {
        // `buttonFlag` takes "left" as the left button and any other text as the right one.
        mouseDown(readString(data, "button"));
    });
    WebSocketServer::addMessageHandler(
        "mouse_up", [](const boost::json::object& data) { mouseUp(readString(data, "button")); });
    WebSocketServer::addMessageHandler("config", [](const boost::json::object& data) {
        // A config message without this member leaves the speed as it was.
        if (data.contains("mouse_speed")) {
            // `setMouseSpeed` divides by 50, so 50 means a factor of 1.0 and 100 means 2.0.
            setMouseSpeed(readInteger(data, "mouse_speed"));
        }
    });
    WebSocketServer::addMessageHandler("gyro_data", [](const boost::json::object& data) {
        const double alpha = readFloatingPoint(data, "alpha");
        const double beta = readFloatingPoint(data, "beta");
        const double gamma = readFloatingPoint(data, "gamma");
        debugLog("Gyro data: alpha=" + formatShortestDouble(alpha) +
                 ", beta=" + formatShortestDouble(beta) + ", gamma=" + formatShortestDouble(gamma));
        // The first sample only primes the smoothing. A MessageError from here is not caught,
        // unlike in the move handler.
        handleGyroData(alpha, beta, gamma);
    });
    WebSocketServer::addMessageHandler("gyro_sensitivity", [](const boost::json::object& data) {
        const std::int64_t value = readInteger(data, "value");
        debugLog("Gyro sensitivity: " + std::to_string(value) + "%");
        // The cast comes before the division, so 25 gives 0.5 and not 0; 100 gives 2.0, the
        // starting factor.
        setGyroSensitivityFactor(static_cast<double>(value) / 50.0);
    });
}

}  // namespace glideon
