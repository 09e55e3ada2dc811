#include "core/server/web_socket_connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream_base.hpp>
#include <chrono>

#include "core/log/guarded_call.h"
#include "core/server/web_socket_server.h"

namespace glideon {

namespace {

constexpr std::size_t maxMessageSize = 1024 * 1024;
// A phone that vanished without closing is pinged after 15 s of silence and dropped after 30.
constexpr auto pingAfterSilence = std::chrono::seconds(15);
constexpr auto dropAfterSilence = std::chrono::seconds(30);

// A peer that closes, or simply goes away, ends the connection; anything else (a protocol
// violation, an oversized frame, a silent peer timing out) is an error first.
bool isPlainEnd(const boost::beast::error_code& error) {
    return error == boost::beast::websocket::error::closed || error == boost::asio::error::eof ||
           error == boost::asio::error::connection_reset ||
           error == boost::asio::error::connection_aborted ||
           error == boost::asio::error::broken_pipe ||
           error == boost::asio::error::operation_aborted;
}

}  // namespace

StreamWebSocketConnection::StreamWebSocketConnection(SessionByteStream stream,
                                                     std::weak_ptr<SessionHost> host,
                                                     ConnectionSlot slot)
    : stream_(std::move(stream)),
      silence_(stream_.get_executor(), pingAfterSilence, dropAfterSilence),
      host_(std::move(host)),
      slot_(std::move(slot)) {
    // Beast's own idle timeout moves its timer at every message, a system call each; the
    // silence watch does that job for a timer wake every 15 s.
    boost::beast::websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(30);
    timeouts.idle_timeout = boost::beast::websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    stream_.set_option(timeouts);
    stream_.read_message_max(maxMessageSize);
    // Pongs (and pings) are heard too: they answer the watch's pings.
    stream_.control_callback([this](boost::beast::websocket::frame_type,
                                    boost::beast::string_view) { silence_.heard(); });
}

bool StreamWebSocketConnection::advance(ConnectionEvent event) {
    const auto next = nextState(state_, event);
    if (next) {
        state_ = *next;
    }
    return next.has_value();
}

bool StreamWebSocketConnection::acceptsWrites() const {
    return state_ == ConnectionState::Handshaking || state_ == ConnectionState::Open;
}

void StreamWebSocketConnection::abortHandshake() {
    if (advance(ConnectionEvent::HandshakeAbandoned)) {
        closeSocket();
    }
}

void StreamWebSocketConnection::closeSocket() {
    boost::beast::error_code ignored;
    stream_.next_layer().tcp().socket().close(ignored);
}

void StreamWebSocketConnection::dropAfterFailure() {
    closeSocket();
    if (!advance(ConnectionEvent::Finished)) {
        return;
    }
    if (const auto host = host_.lock()) {
        guardedCall("Error ending client: ", [&] { host->unregisterClient(shared_from_this()); });
    }
}

void StreamWebSocketConnection::accept(HttpRequest request) {
    upgradeRequest_ = std::move(request);
    // An invalid opening handshake is answered with 400 by Beast itself.
    stream_.async_accept(
        upgradeRequest_, [self = shared_from_this()](boost::beast::error_code error) {
            guardedCall("Error accepting client: ", [&] { self->onAccepted(error); });
        });
}

void StreamWebSocketConnection::onAccepted(boost::beast::error_code error) {
    upgradeRequest_ = {};
    // A handshake that `stop` abandoned while it was finishing is never listed.
    if (state_ != ConnectionState::Handshaking) {
        return;
    }
    const auto host = host_.lock();
    if (error || host == nullptr) {
        advance(ConnectionEvent::HandshakeAbandoned);
        return;
    }
    if (!host->acceptsClients()) {
        close();  // finished after `stop`: closed, never listed
        return;
    }
    advance(ConnectionEvent::Accepted);
    slot_.authenticate();
    host->_handleClient(shared_from_this());
    silence_.start([this] { pingPeer(); },
                   [this] {
                       // The read then ends, and reports it as Beast's own timeout did.
                       silenceDropped_ = true;
                       closeSocket();
                   });
    read();
}

void StreamWebSocketConnection::pingPeer() {
    if (pingInFlight_ || state_ != ConnectionState::Open) {
        return;
    }
    pingInFlight_ = true;
    stream_.async_ping(
        {}, [self = shared_from_this()](boost::beast::error_code) { self->pingInFlight_ = false; });
}

void StreamWebSocketConnection::read() {
    stream_.async_read(
        readBuffer_, [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
            if (!guardedCall("Error reading from client: ", [&] { self->onRead(error); })) {
                self->dropAfterFailure();
            }
        });
}

void StreamWebSocketConnection::onRead(boost::beast::error_code error) {
    const auto host = host_.lock();
    if (error) {
        silence_.stop();
        if (silenceDropped_) {
            error = boost::beast::error::timeout;
        }
        // A peer that answers our close frame, or breaks off after it, has made no error.
        const bool closeWasSent = state_ == ConnectionState::CloseSent;
        if (!advance(ConnectionEvent::Finished) || host == nullptr) {
            return;
        }
        const auto self = shared_from_this();
        if (!isPlainEnd(error) && !stream_.next_layer().isCutOff(error) && !closeWasSent) {
            host->clientFailed(self, error.message());
        }
        host->unregisterClient(self);
        return;
    }
    if (host == nullptr) {
        close();
        return;
    }
    silence_.heard();
    // The flat buffer holds the message in one piece; nothing reads into it until read().
    const auto data = readBuffer_.cdata();
    WebSocketServer::_handleMessage(
        std::string_view(static_cast<const char*>(data.data()), data.size()),
        stream_.got_text() ? FrameKind::Text : FrameKind::Binary);
    readBuffer_.consume(readBuffer_.size());
    read();
}

void StreamWebSocketConnection::sendText(std::string text) {
    if (!acceptsWrites()) {
        return;
    }
    outgoing_.push_back(std::move(text));
    if (outgoing_.size() == 1) {
        writeNext();
    }
}

void StreamWebSocketConnection::close() {
    if (advance(ConnectionEvent::CloseRequested) && outgoing_.empty()) {
        writeNext();
    }
}

void StreamWebSocketConnection::writeNext() {
    if (!outgoing_.empty()) {
        stream_.text(true);
        stream_.async_write(
            boost::asio::buffer(outgoing_.front()),
            [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
                self->outgoing_.pop_front();
                if (error) {
                    // The read side reports the failure; nothing more is written.
                    self->outgoing_.clear();
                    return;
                }
                if (!guardedCall("Error writing to client: ", [&] { self->writeNext(); })) {
                    self->dropAfterFailure();
                }
            });
        return;
    }
    if (advance(ConnectionEvent::CloseStarted)) {
        // The handler only keeps the connection alive until the close is done.
        stream_.async_close(boost::beast::websocket::close_reason{},
                            [self = shared_from_this()](boost::beast::error_code) {});
    }
}

}  // namespace glideon
