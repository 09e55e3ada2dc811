#include "core/platform/listen_socket.h"

namespace glideon::platform {

boost::system::error_code prepareListenSocket(boost::asio::ip::tcp::acceptor& acceptor) {
    // On Linux SO_REUSEADDR only lets a restarted server bind past TIME_WAIT connections;
    // a second listener on the same port is still refused.
    boost::system::error_code error;
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
    return error;
}

}  // namespace glideon::platform
