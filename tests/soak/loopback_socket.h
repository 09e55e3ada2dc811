#pragma once

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <string>

#include "soak/source_addresses.h"

namespace glideon::soak {

using tcp = boost::asio::ip::tcp;

// Bounds every blocking read and write of `socket`, so that a server that stops answering
// fails the run instead of hanging it.
inline void limitBlockingCalls(tcp::socket& socket, std::chrono::milliseconds limit) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(limit.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>(limit.count() % 1000 * 1000);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

// Connects `socket` to the server on 127.0.0.1 from `from`. A receive buffer size, when given,
// is set before connecting, so that the window the server sees is small from the start.
inline void connectTo(tcp::socket& socket, std::uint16_t port, const std::string& from,
                      int receiveBuffer = 0) {
    socket.open(tcp::v4());
    if (receiveBuffer > 0) {
        setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer,
                   sizeof receiveBuffer);
    }
    socket.bind({boost::asio::ip::make_address_v4(from), 0});
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
    limitBlockingCalls(socket, std::chrono::seconds(10));
}

// Ends the connection with a reset instead of a normal close, as a phone that loses its
// network stack does.
inline void resetConnection(tcp::socket& socket) {
    boost::system::error_code ignored;
    socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
}

}  // namespace glideon::soak
