#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace glideon::platform {

// Socket options for the server's listener, set between open and bind. The port must never
// be shared with another listening program.
boost::system::error_code prepareListenSocket(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace glideon::platform
