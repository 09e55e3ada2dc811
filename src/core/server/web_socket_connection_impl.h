/*
 * Runs one WebSocket connection from its opening handshake to its end. accept starts the
 * handshake, onAccepted hands the connection to the host as a client and starts the read loop, and
 * onRead passes a message to the dispatcher before it reads again. Text goes out through a queue
 * that writeNext drains one entry at a time, and a requested close begins once that queue is
 * empty. State changes go through advance, whose false result tells the caller that its event came
 * too late. Pending operations hold a shared pointer to the connection and so keep it alive.
 */
#pragma once

// The definitions of BasicWebSocketConnection, included only where it is instantiated for a
// kind of stream.

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>

#include "core/log/guarded_call.h"
#include "core/server/session_stream.h"
#include "core/server/web_socket_connection.h"
#include "core/server/web_socket_server.h"

namespace glideon {

namespace web_socket_detail {

// 1,048,576 bytes; a longer message fails the read with an error that isPlainEnd does not accept.
inline constexpr std::size_t maxMessageSize = 1024 * 1024;

// A peer that closes, or simply goes away, ends the connection; anything else (a protocol
// violation, an oversized frame, a silent peer timing out) is an error first.
inline bool isPlainEnd(const boost::beast::error_code& error) {
    // operation_aborted counts as plain because closing the socket on this side cancels a read
    // that is still pending.
    return error == boost::beast::websocket::error::closed || error == boost::asio::error::eof ||
           error == boost::asio::error::connection_reset ||
           error == boost::asio::error::connection_aborted ||
           error == boost::asio::error::broken_pipe ||
           error == boost::asio::error::operation_aborted;
}

}  // namespace web_socket_detail

template <typename Stream>
BasicWebSocketConnection<Stream>::BasicWebSocketConnection(Stream stream,
                                                           std::weak_ptr<SessionHost> host,
                                                           ConnectionSlot slot)
    : stream_(std::move(stream)), host_(std::move(host)), slot_(std::move(slot)) {
    boost::beast::websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(30);
    // Pings at half the idle time find phones that vanished without closing.
    timeouts.idle_timeout = std::chrono::seconds(30);
    // With 30 s of idle time a ping goes out after about 15 s of silence, and a peer that still
    // sends nothing fails the read at 30 s.
    timeouts.keep_alive_pings = true;
    stream_.set_option(timeouts);
    stream_.read_message_max(web_socket_detail::maxMessageSize);
}

template <typename Stream>
bool BasicWebSocketConnection<Stream>::advance(ConnectionEvent event) {
    // An event without meaning in the current state changes nothing, and the false result keeps
    // the caller from acting on it.
    const auto next = nextState(state_, event);
    if (next) {
        state_ = *next;
    }
    return next.has_value();
}

template <typename Stream>
bool BasicWebSocketConnection<Stream>::acceptsWrites() const {
    // After a close request new text is refused, while texts already queued still go out.
    return state_ == ConnectionState::Handshaking || state_ == ConnectionState::Open;
}

template <typename Stream>
void BasicWebSocketConnection<Stream>::abortHandshake() {
    // The state becomes Ended before the socket closes, so onAccepted, which then runs with an
    // error, returns at its state check.
    if (advance(ConnectionEvent::HandshakeAbandoned)) {
        closeSocket();
    }
}

template <typename Stream>
void BasicWebSocketConnection<Stream>::closeSocket() {
    boost::beast::error_code ignored;
    // This closes the TCP socket beneath the WebSocket layer, so no close frame is sent and
    // pending operations finish with an error.
    boost::beast::get_lowest_layer(stream_).socket().close(ignored);
}

template <typename Stream>
void BasicWebSocketConnection<Stream>::dropAfterFailure() {
    closeSocket();
    // False when the end was already handled; the client is then not unregistered again.
    if (!advance(ConnectionEvent::Finished)) {
        return;
    }
    if (const auto host = host_.lock()) {
        guardedCall("Error ending client: ",
                    [&] { host->unregisterClient(this->shared_from_this()); });
    }
}

// The connection must already be owned by a shared_ptr, or shared_from_this throws.
template <typename Stream>
void BasicWebSocketConnection<Stream>::accept(HttpRequest request) {
    upgradeRequest_ = std::move(request);
    // An invalid opening handshake is answered with 400 by Beast itself.
    stream_.async_accept(
        upgradeRequest_, [self = this->shared_from_this()](boost::beast::error_code error) {
            guardedCall("Error accepting client: ", [&] { self->onAccepted(error); });
        });
}

template <typename Stream>
void BasicWebSocketConnection<Stream>::onAccepted(boost::beast::error_code error) {
    upgradeRequest_ = {};
    // A handshake that `stop` abandoned while it was finishing is never listed.
    if (state_ != ConnectionState::Handshaking) {
        return;
    }
    const auto host = host_.lock();
    if (error || host == nullptr) {
        // No read is started, so this handler's reference to the connection is released when it
        // returns.
        advance(ConnectionEvent::HandshakeAbandoned);
        return;
    }
    if (!host->acceptsClients()) {
        close();  // finished after `stop`: closed, never listed
        return;
    }
    // The client is open and listed before the first read, so no frame is handled, and no end
    // reported, for a connection the server does not know yet.
    advance(ConnectionEvent::Accepted);
    slot_.authenticate();
    host->_handleClient(this->shared_from_this());
    read();
}

template <typename Stream>
void BasicWebSocketConnection<Stream>::read() {
    stream_.async_read(readBuffer_, [self = this->shared_from_this()](
                                        boost::beast::error_code error, std::size_t) {
        if (!guardedCall("Error reading from client: ", [&] { self->onRead(error); })) {
            self->dropAfterFailure();
        }
    });
}

template <typename Stream>
void BasicWebSocketConnection<Stream>::onRead(boost::beast::error_code error) {
    const auto host = host_.lock();
    if (error) {
        // A peer that answers our close frame, or breaks off after it, has made no error.
        const bool closeWasSent = state_ == ConnectionState::CloseSent;
        // Finished is refused only in Ended, for example after dropAfterFailure has already
        // unregistered the client.
        if (!advance(ConnectionEvent::Finished) || host == nullptr) {
            return;
        }
        const auto self = this->shared_from_this();
        if (!web_socket_detail::isPlainEnd(error) && !SessionStream<Stream>::isCutOff(error) &&
            !closeWasSent) {
            host->clientFailed(self, error.message());
        }
        host->unregisterClient(self);
        return;
    }
    if (host == nullptr) {
        close();
        return;
    }
    const std::string payload = boost::beast::buffers_to_string(readBuffer_.data());
    // async_read appends to the buffer, so without this the next message would arrive joined to
    // this one.
    readBuffer_.consume(readBuffer_.size());
    // got_text describes the message just read, so it is asked before the next read starts.
    WebSocketServer::_handleMessage(payload,
                                    stream_.got_text() ? FrameKind::Text : FrameKind::Binary);
    read();
}

template <typename Stream>
void BasicWebSocketConnection<Stream>::sendText(std::string text) {
    if (!acceptsWrites()) {
        return;
    }
    outgoing_.push_back(std::move(text));
    // A size of 1 means that no write was running. A second text sent meanwhile makes it 2 and
    // waits for the write handler.
    if (outgoing_.size() == 1) {
        writeNext();
    }
}

template <typename Stream>
void BasicWebSocketConnection<Stream>::close() {
    // With texts still queued, the handler of the last write gets to writeNext and starts the
    // close there.
    if (advance(ConnectionEvent::CloseRequested) && outgoing_.empty()) {
        writeNext();
    }
}

template <typename Stream>
void BasicWebSocketConnection<Stream>::writeNext() {
    if (!outgoing_.empty()) {
        stream_.text(true);
        // The buffer only points at the front string, which therefore stays queued until the
        // handler runs; push_back on a deque does not move it.
        stream_.async_write(
            boost::asio::buffer(outgoing_.front()),
            [self = this->shared_from_this()](boost::beast::error_code error, std::size_t) {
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
    // In Open this event means nothing, so an empty queue just leaves the connection idle.
    if (advance(ConnectionEvent::CloseStarted)) {
        // The handler only keeps the connection alive until the close is done.
        stream_.async_close(boost::beast::websocket::close_reason{},
                            [self = this->shared_from_this()](boost::beast::error_code) {});
    }
}

}  // namespace glideon
