#pragma once

#include <boost/asio/io_context.hpp>

namespace glideon {

// Enters every control service's message handlers into the dispatcher's table, bound to the
// core loop and this operating system's back ends. Runs once, before the server starts.
void startControlServices(boost::asio::io_context& context);
void stopControlServices();

}  // namespace glideon
