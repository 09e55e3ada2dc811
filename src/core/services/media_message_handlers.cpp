// The dispatcher's entry for "media_control": both members are read and checked before the
// call.
#include "core/protocol/message_fields.h"
#include "core/server/web_socket_server.h"
#include "core/services/media_service.h"

namespace glideon {

void MediaService::registerMessageHandler() {
    WebSocketServer::addMessageHandler("media_control", [](const boost::json::object& data) {
        const std::string action = readString(data, "action");
        const std::optional<std::int64_t> value = readOptionalInteger(data, "value");
        controlMedia(action, value);
    });
}

}  // namespace glideon
