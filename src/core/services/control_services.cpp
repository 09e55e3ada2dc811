/*
 * Brings the control services up and down as one group. The one-argument form builds the system
 * back ends and hands them to the other, which moves each into its service; `AutoStartService`
 * takes none and has no shutdown.
 */
#include "core/services/control_services.h"

#include <utility>

#include "core/server/web_socket_server.h"
#include "core/services/auto_start_service.h"
#include "core/services/keyboard_service.h"
#include "core/services/media_service.h"
#include "core/services/mouse_service.h"
#include "core/services/system_service.h"

namespace glideon {

void startControlServices(boost::asio::io_context& context) {
    // The braces fill `ControlBackEnds` by position, so their order must match its members.
    startControlServices(
        context,
        {platform::createSystemCursor(context), platform::createSystemKeyTypist(context),
         platform::createSystemMediaControl(context, &MouseService::_executePowerShellCommand),
         platform::createMachineSuspend(context)});
}

void startControlServices(boost::asio::io_context& context, ControlBackEnds backEnds) {
    MouseService::initialize(context, std::move(backEnds.cursor));
    KeyboardService::initialize(std::move(backEnds.typist));
    AutoStartService::initialize();
    MediaService::initialize(context, std::move(backEnds.media));
    SystemService::initialize(std::move(backEnds.suspend));
}

void stopControlServices() {
    MouseService::shutdown();
    MediaService::shutdown();
    KeyboardService::shutdown();
    SystemService::shutdown();
    // The keyboard and media shutdowns leave their table entries in place, so the whole table is
    // emptied here.
    WebSocketServer::clearMessageHandlers();
    WebSocketServer::clearNewClientActions();
}

}  // namespace glideon
