#pragma once

#include <boost/beast/core/tcp_stream.hpp>

namespace glideon {

// How a session's stream begins and ends, for each kind of stream a session runs on. The
// session logic is written once; only this differs between plain TCP and TLS.
//   handshakes:        whether the stream negotiates before the first request
//   handshake(s, b, f) runs that negotiation over the bytes already read into `b`
//   closeNow(s)        drops the connection at once
//   finish(s, f)       ends it after its last answer, then calls `f`
//   isCutOff(e)        whether `e` only says that the peer went away without a proper end
template <typename Stream>
struct SessionStream;

template <>
struct SessionStream<boost::beast::tcp_stream> {
    static constexpr bool handshakes = false;

    static void closeNow(boost::beast::tcp_stream& stream) {
        boost::beast::error_code ignored;
        stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        stream.close();
    }

    template <typename Done>
    static void finish(boost::beast::tcp_stream& stream, Done&& done) {
        closeNow(stream);
        done();
    }

    static bool isCutOff(const boost::beast::error_code&) { return false; }
};

}  // namespace glideon
