#include "core/server/web_socket_connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>

#include "core/log/guarded_call.h"

namespace glideon {
namespace websocket = boost::beast::websocket;

namespace {

constexpr std::size_t maxMessageSize = 1024 * 1024;

// A peer that closes, or simply goes away, ends the connection; anything else (a protocol
// violation, an oversized frame, a silent peer timing out) is an error first.
bool isPlainEnd(const boost::beast::error_code& error) {
    return error == websocket::error::closed || error == boost::asio::error::eof ||
           error == boost::asio::error::connection_reset ||
           error == boost::asio::error::connection_aborted ||
           error == boost::asio::error::broken_pipe ||
           error == boost::asio::error::operation_aborted;
}

}  // namespace

WebSocketConnection::WebSocketConnection(boost::beast::tcp_stream stream, WebSocketServer& server,
                                         ConnectionSlot slot)
    : stream_(std::move(stream)),
      server_(&server),
      slot_(std::move(slot)),
      serverAlive_(server._lifeToken()) {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(30);
    // Pings at half the idle time find phones that vanished without closing.
    timeouts.idle_timeout = std::chrono::seconds(30);
    timeouts.keep_alive_pings = true;
    stream_.set_option(timeouts);
    stream_.read_message_max(maxMessageSize);
}

WebSocketServer* WebSocketConnection::server() const {
    return serverAlive_.expired() ? nullptr : server_;
}

void WebSocketConnection::abortHandshake() {
    if (!handshakeDone_) {
        abort();
    }
}

void WebSocketConnection::abort() {
    abandoned_ = true;
    boost::beast::error_code ignored;
    boost::beast::get_lowest_layer(stream_).socket().close(ignored);
}

void WebSocketConnection::dropAfterFailure() {
    abort();
    if (ended_) {
        return;
    }
    ended_ = true;
    if (auto* owner = server()) {
        guardedCall("Error ending client: ", [&] { owner->_onClientEnded(shared_from_this()); });
    }
}

void WebSocketConnection::accept(HttpRequest request) {
    upgradeRequest_ = std::move(request);
    // An invalid opening handshake is answered with 400 by Beast itself.
    stream_.async_accept(
        upgradeRequest_, [self = shared_from_this()](boost::beast::error_code error) {
            guardedCall("Error accepting client: ", [&] { self->onAccepted(error); });
        });
}

void WebSocketConnection::onAccepted(boost::beast::error_code error) {
    upgradeRequest_ = {};
    handshakeDone_ = true;
    // A handshake that `stop` abandoned while it was finishing is never listed.
    if (error || abandoned_) {
        return;
    }
    auto* owner = server();
    if (owner == nullptr) {
        return;
    }
    if (!owner->isRunning()) {
        close();  // finished after `stop`: closed, never listed
        return;
    }
    slot_.authenticate();
    owner->_handleClient(shared_from_this());
    read();
}

void WebSocketConnection::read() {
    stream_.async_read(
        readBuffer_, [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
            if (!guardedCall("Error reading from client: ", [&] { self->onRead(error); })) {
                self->dropAfterFailure();
            }
        });
}

void WebSocketConnection::onRead(boost::beast::error_code error) {
    auto* owner = server();
    if (error) {
        if (ended_) {
            return;
        }
        ended_ = true;
        if (owner == nullptr) {
            return;
        }
        const auto self = shared_from_this();
        if (!isPlainEnd(error) && !closing_) {
            owner->_onClientError(self, error.message());
        }
        owner->_onClientEnded(self);
        return;
    }
    if (owner == nullptr) {
        close();
        return;
    }
    const std::string payload = boost::beast::buffers_to_string(readBuffer_.data());
    readBuffer_.consume(readBuffer_.size());
    WebSocketServer::_handleMessage(payload,
                                    stream_.got_text() ? FrameKind::Text : FrameKind::Binary);
    read();
}

void WebSocketConnection::sendText(std::string text) {
    if (closeRequested_ || ended_) {
        return;
    }
    outgoing_.push_back(std::move(text));
    if (!writing_) {
        writeNext();
    }
}

void WebSocketConnection::close() {
    if (closeRequested_ || ended_) {
        return;
    }
    closeRequested_ = true;
    if (!writing_) {
        writeNext();
    }
}

void WebSocketConnection::writeNext() {
    if (!outgoing_.empty()) {
        writing_ = true;
        stream_.text(true);
        stream_.async_write(
            boost::asio::buffer(outgoing_.front()),
            [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
                self->outgoing_.pop_front();
                self->writing_ = false;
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
    if (closeRequested_ && !closing_) {
        closing_ = true;
        writing_ = true;
        stream_.async_close(
            websocket::close_reason{},
            [self = shared_from_this()](boost::beast::error_code) { self->writing_ = false; });
    }
}

}  // namespace glideon
