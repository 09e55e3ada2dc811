#include <winsock2.h>

#include <boost/asio/detail/socket_option.hpp>

#include "core/platform/listen_socket.h"

namespace glideon::platform {

boost::system::error_code prepareListenSocket(boost::asio::ip::tcp::acceptor& acceptor) {
    // On Windows SO_REUSEADDR would let another program bind the same port and take over
    // connections; SO_EXCLUSIVEADDRUSE makes the port ours alone while we listen.
    using exclusive_address_use =
        boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    boost::system::error_code error;
    acceptor.set_option(exclusive_address_use(true), error);
    return error;
}

}  // namespace glideon::platform
