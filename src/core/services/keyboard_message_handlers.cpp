// The dispatcher's entries for the keyboard messages: check the member's kind, then call.
#include "core/protocol/message_fields.h"
#include "core/server/web_socket_server.h"
#include "core/services/keyboard_service.h"

namespace glideon {

void KeyboardService::registerMessageHandlers() {
    WebSocketServer::addMessageHandler(
        "key_press", [](const boost::json::object& data) { pressKey(readString(data, "key")); });
    WebSocketServer::addMessageHandler(
        "text_input", [](const boost::json::object& data) { pressText(readString(data, "text")); });
    WebSocketServer::addMessageHandler("clear_input",
                                       [](const boost::json::object&) { clearInput(); });
}

}  // namespace glideon
