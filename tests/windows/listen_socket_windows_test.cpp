#include <gtest/gtest.h>
#include <winsock2.h>

#include <boost/asio/detail/socket_option.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/platform/listen_socket.h"

namespace glideon {
namespace {

using boost::asio::ip::tcp;

// The listener's port is never shared: the socket asks for exclusive use, and another
// socket that asks to reuse the address cannot bind the port while we listen.
TEST(WindowsListenSocket, ThePortIsOursAlone) {
    boost::asio::io_context context;
    tcp::acceptor ours(context);
    ours.open(tcp::v4());
    ASSERT_FALSE(platform::prepareListenSocket(ours));
    boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE> exclusive;
    ours.get_option(exclusive);
    EXPECT_TRUE(exclusive.value());
    ours.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    ours.listen();

    tcp::acceptor intruder(context);
    intruder.open(tcp::v4());
    intruder.set_option(tcp::acceptor::reuse_address(true));
    boost::system::error_code error;
    intruder.bind(ours.local_endpoint(), error);
    EXPECT_TRUE(error) << "a second socket bound the listening port";
}

}  // namespace
}  // namespace glideon
