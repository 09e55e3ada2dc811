#include "core/server/tls_session.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>

#include "core/server/http_session.h"
#include "core/server/session_byte_stream.h"

namespace glideon {

namespace {

class TlsTransport final : public SessionTransport {
  public:
    TlsTransport(boost::beast::tcp_stream stream, boost::asio::ssl::context& context)
        : stream_(std::move(stream), context) {}

    boost::beast::tcp_stream& tcp() override { return stream_.next_layer(); }

    void readSome(boost::asio::mutable_buffer buffer, IoHandler handler) override {
        stream_.async_read_some(buffer, onStreamExecutor(std::move(handler)));
    }

    void writeSome(GatheredBuffers buffers, IoHandler handler) override {
        stream_.async_write_some(buffers, onStreamExecutor(std::move(handler)));
    }

    // Completes the server side of the handshake whose first bytes are in `buffer`.
    void handshake(boost::beast::flat_buffer& buffer, DoneHandler done) override {
        // Beast 1.81 checks this handler against the unbuffered signature (error_code) though
        // it calls it with (error_code, bytes used): the default argument satisfies both.
        stream_.async_handshake(boost::asio::ssl::stream_base::server, buffer.data(),
                                [&buffer, done = std::move(done)](boost::beast::error_code error,
                                                                  std::size_t used = 0) mutable {
                                    buffer.consume(used);
                                    std::move(done)(error);
                                });
    }

    // Sends close_notify, so that the peer can tell the end from a cut; a peer that does not
    // answer it in a few seconds is dropped.
    void finish(DoneHandler done) override {
        tcp().expires_after(std::chrono::seconds(5));
        stream_.async_shutdown([this, done = std::move(done)](boost::beast::error_code) mutable {
            closeTcpNow(tcp());
            std::move(done)(boost::beast::error_code{});
        });
    }

    void teardown(boost::beast::role_type role, DoneHandler done) override {
        using boost::beast::websocket::async_teardown;
        async_teardown(role, stream_, onStreamExecutor(std::move(done)));
    }

    // A peer that closes the TCP connection without close_notify (a phone that locks, a tab
    // that goes away).
    bool isCutOff(const boost::beast::error_code& error) const override {
        return error == boost::asio::ssl::error::stream_truncated;
    }

  private:
    boost::beast::ssl_stream<boost::beast::tcp_stream> stream_;
};

}  // namespace

std::shared_ptr<ServerSession> makeTlsSession(boost::beast::tcp_stream stream,
                                              boost::beast::flat_buffer buffer,
                                              std::weak_ptr<SessionHost> host, ConnectionSlot slot,
                                              std::shared_ptr<boost::asio::ssl::context> context) {
    // The stream's SSL object holds its own reference to the context's SSL_CTX, so a
    // reissued certificate may replace the context while this connection goes on.
    return std::make_shared<HttpSession>(
        SessionByteStream(std::make_unique<TlsTransport>(std::move(stream), *context)),
        std::move(buffer), std::move(host), std::move(slot));
}

}  // namespace glideon
