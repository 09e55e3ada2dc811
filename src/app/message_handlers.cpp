/*
 * Fills the handler table by having the auto-start service add its own.
 */
#include "app/message_handlers.h"

#include "core/services/auto_start_service.h"

namespace glideon {

void addControlMessageHandlers() {
    AutoStartService::addMessageHandler();
}

}  // namespace glideon
