// The dispatcher side of WebSocketServer: the program-wide handler table and the decoding
// of one control message.
#include <boost/json/parse.hpp>
#include <exception>
#include <map>
#include <stdexcept>

#include "core/log/debug_log.h"
#include "core/log/escape_control_characters.h"
#include "core/protocol/message_fields.h"
#include "core/server/web_socket_server.h"

namespace glideon {
namespace {

// The local static is built on first use, so even a registration during static initialisation
// finds the table ready.
std::map<std::string, WebSocketServer::MessageHandler, std::less<>>& handlerTable() {
    static std::map<std::string, WebSocketServer::MessageHandler, std::less<>> table;
    return table;
}

struct DecodedMessage {
    std::string type;
    boost::json::object data;
};

// Throws MessageError at the first rule broken. {"type":"x","data":{}} passes, {"type":"x"} does
// not, and further members are ignored.
DecodedMessage decodeMessage(std::string_view payload, FrameKind kind) {
    if (kind != FrameKind::Text) {
        throw MessageError("binary frames are not control messages");
    }
    boost::system::error_code error;
    // This overload reports bad syntax through the error code instead of throwing, so the message
    // can carry the parser's reason.
    boost::json::value value = boost::json::parse(payload, error);
    if (error) {
        throw MessageError("invalid JSON: " + error.message());
    }
    auto* message = value.if_object();
    if (message == nullptr) {
        throw MessageError("the message is not a JSON object");
    }
    const auto* type = message->if_contains("type");
    if (type == nullptr || !type->is_string()) {
        throw MessageError("\"type\" must be a string");
    }
    auto* data = message->if_contains("data");
    if (data == nullptr || !data->is_object()) {
        throw MessageError("\"data\" must be an object");
    }
    // The data object is moved out of the parsed value, which ends here anyway, to spare a deep
    // copy.
    return {std::string(type->get_string()), std::move(data->get_object())};
}

}  // namespace

void WebSocketServer::addMessageHandler(std::string type, MessageHandler handler) {
    // For a type already present, try_emplace leaves the first handler in place, and the throw
    // reports the duplicate.
    auto [entry, inserted] = handlerTable().try_emplace(std::move(type), std::move(handler));
    if (!inserted) {
        throw std::logic_error("a handler for \"" + entry->first + "\" is already registered");
    }
}

void WebSocketServer::clearMessageHandlers() {
    // Afterwards each type counts as unknown until it is registered again, which then no longer
    // throws.
    handlerTable().clear();
}

// Exceptions from decoding or from a handler end here as a debug log line, so the caller does not
// learn whether the message was handled.
void WebSocketServer::_handleMessage(std::string_view payload, FrameKind kind) {
    try {
        const DecodedMessage message = decodeMessage(payload, kind);
        const auto handler = handlerTable().find(message.type);
        if (handler == handlerTable().end()) {
            // The type is the peer's text; a raw newline in it would split the log line.
            debugLog("Unknown message type: " + escapeControlCharacters(message.type));
            return;
        }
        handler->second(message.data);
    } catch (const std::exception& error) {
        // A handler's description may quote the peer's text.
        debugLog("Error handling message: " + escapeControlCharacters(error.what()));
    } catch (...) {
        debugLog("Error handling message: unknown error");
    }
}

}  // namespace glideon
