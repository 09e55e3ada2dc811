#pragma once

#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <utility>

#include "core/server/session_stream.h"

namespace glideon {

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

template <>
struct SessionStream<TlsStream> {
    static constexpr bool handshakes = true;

    // Completes the server side of the handshake whose first bytes are in `buffer`.
    template <typename Done>
    static void handshake(TlsStream& stream, boost::beast::flat_buffer& buffer, Done&& done) {
        // Beast 1.81 checks this handler against the unbuffered signature (error_code) though
        // it calls it with (error_code, bytes used): the default argument satisfies both.
        stream.async_handshake(boost::asio::ssl::stream_base::server, buffer.data(),
                               [&buffer, done = std::forward<Done>(done)](
                                   boost::beast::error_code error, std::size_t used = 0) mutable {
                                   buffer.consume(used);
                                   done(error);
                               });
    }

    static void closeNow(TlsStream& stream) {
        auto& tcp = boost::beast::get_lowest_layer(stream);
        boost::beast::error_code ignored;
        tcp.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        tcp.close();
    }

    // Sends close_notify, so that the peer can tell the end from a cut; a peer that does not
    // answer it in a few seconds is dropped.
    template <typename Done>
    static void finish(TlsStream& stream, Done&& done) {
        boost::beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(5));
        stream.async_shutdown(
            [&stream, done = std::forward<Done>(done)](boost::beast::error_code) mutable {
                closeNow(stream);
                done();
            });
    }

    // A peer that closes the TCP connection without close_notify (a phone that locks, a tab
    // that goes away).
    static bool isCutOff(const boost::beast::error_code& error) {
        return error == boost::asio::ssl::error::stream_truncated;
    }
};

}  // namespace glideon
