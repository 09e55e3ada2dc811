#include "core/services/control_services.h"

#include "core/platform/cursor.h"
#include "core/platform/key_typist.h"
#include "core/platform/machine_suspend.h"
#include "core/platform/media_control.h"
#include "core/server/web_socket_server.h"
#include "core/services/auto_start_service.h"
#include "core/services/keyboard_service.h"
#include "core/services/media_service.h"
#include "core/services/mouse_service.h"
#include "core/services/system_service.h"

namespace glideon {

void startControlServices(boost::asio::io_context& context) {
    MouseService::initialize(context, platform::createSystemCursor());
    KeyboardService::initialize(platform::createSystemKeyTypist(context));
    AutoStartService::initialize();
    MediaService::initialize(context, platform::createSystemMediaControl(
                                          context, &MouseService::_executePowerShellCommand));
    SystemService::initialize(platform::createMachineSuspend(context));
}

void stopControlServices() {
    MouseService::shutdown();
    MediaService::shutdown();
    KeyboardService::shutdown();
    SystemService::shutdown();
    WebSocketServer::clearMessageHandlers();
    WebSocketServer::clearNewClientActions();
}

}  // namespace glideon
