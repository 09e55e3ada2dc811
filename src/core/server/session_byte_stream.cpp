/*
 * Runs a session's byte stream over bare TCP: the factory at the end wraps a connection in a
 * transport that passes reads, writes and teardown to Beast's tcp_stream.
 */
#include "core/server/session_byte_stream.h"

#include <boost/beast/websocket/teardown.hpp>

namespace glideon {

namespace {

class PlainTransport final : public SessionTransport {
  public:
    explicit PlainTransport(boost::beast::tcp_stream stream) : stream_(std::move(stream)) {}

    boost::beast::tcp_stream& tcp() override { return stream_; }

    void readSome(boost::asio::mutable_buffer buffer, IoHandler handler) override {
        stream_.async_read_some(buffer, onStreamExecutor(std::move(handler)));
    }

    void writeSome(GatheredBuffers buffers, IoHandler handler) override {
        stream_.async_write_some(buffers, onStreamExecutor(std::move(handler)));
    }

    // `done` runs inside this call, so the caller's state must be ready before it; bytes already
    // in the buffer stay there unread.
    void handshake(boost::beast::flat_buffer&, DoneHandler done) override {
        std::move(done)(boost::beast::error_code{});
    }

    // The socket is closed before `done` runs, still inside this call, and errors from closing are
    // not reported.
    void finish(DoneHandler done) override {
        closeTcpNow(stream_);
        std::move(done)(boost::beast::error_code{});
    }

    void teardown(boost::beast::role_type role, DoneHandler done) override {
        using boost::beast::websocket::async_teardown;
        // The argument type selects Beast's overload for tcp_stream, not the SessionByteStream one
        // that leads here.
        async_teardown(role, stream_, onStreamExecutor(std::move(done)));
    }

    // Bare TCP has no closing message that could be missing, unlike TLS with its close_notify.
    bool isCutOff(const boost::beast::error_code&) const override { return false; }

  private:
    boost::beast::tcp_stream stream_;
};

}  // namespace

void closeTcpNow(boost::beast::tcp_stream& stream) {
    boost::beast::error_code ignored;
    // Must precede the close, as a closed socket cannot be shut down; passing an error code avoids
    // an exception.
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    stream.close();
}

// Bypasses the transport's `finish`, so over TLS no close_notify is sent.
void SessionByteStream::closeNow() {
    closeTcpNow(transport_->tcp());
}

SessionByteStream plainSessionStream(boost::beast::tcp_stream stream) {
    return SessionByteStream(std::make_unique<PlainTransport>(std::move(stream)));
}

}  // namespace glideon
