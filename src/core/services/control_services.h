#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>

#include "core/platform/cursor.h"
#include "core/platform/key_typist.h"
#include "core/platform/machine_suspend.h"
#include "core/platform/media_control.h"

namespace glideon {

// The operating-system back ends below the control services.
struct ControlBackEnds {
    std::shared_ptr<platform::Cursor> cursor;
    std::shared_ptr<platform::KeyTypist> typist;
    std::shared_ptr<platform::MediaControl> media;
    std::shared_ptr<platform::MachineSuspend> suspend;
};

// Starts every control service on the core loop and enters its message handlers into the
// dispatcher's table (services/control_message_handlers.cpp lists them all). Runs once,
// before the server starts; the first form takes this operating system's back ends.
void startControlServices(boost::asio::io_context& context);
void startControlServices(boost::asio::io_context& context, ControlBackEnds backEnds);
// Stops every service and empties the dispatcher's table and the new-client actions.
void stopControlServices();

}  // namespace glideon
