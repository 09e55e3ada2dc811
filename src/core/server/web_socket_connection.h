#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <deque>
#include <memory>
#include <string>

#include "core/server/connection_limits.h"
#include "core/server/http_message.h"
#include "core/server/session_byte_stream.h"
#include "core/server/session_host.h"
#include "core/server/silence_watch.h"
#include "core/server/web_socket_connection_state.h"

namespace glideon {

// One control connection, as the server and the services see it, whatever its stream.
class WebSocketConnection {
  public:
    // Sends one text frame; may be called from any handler on the core loop.
    virtual void sendText(std::string text) = 0;
    // Begins a normal close: a close frame without a status code.
    virtual void close() = 0;
    // Drops a connection whose handshake has not finished yet, so that it never becomes a
    // client (the server stopped); a finished one is left alone.
    virtual void abortHandshake() = 0;

  protected:
    ~WebSocketConnection() = default;
};

// A control connection over a session's stream (plain TCP or TLS). Writes are queued so that
// two never overlap; a close waits for the queued writes.
class StreamWebSocketConnection final
    : public WebSocketConnection,
      public std::enable_shared_from_this<StreamWebSocketConnection> {
  public:
    StreamWebSocketConnection(SessionByteStream stream, std::weak_ptr<SessionHost> host,
                              ConnectionSlot slot);

    void sendText(std::string text) override;
    void close() override;
    void abortHandshake() override;

    // Runs the opening handshake of the upgrade `request`; the connection becomes a client
    // when it succeeds.
    void accept(HttpRequest request);

  private:
    void onAccepted(boost::beast::error_code error);
    void read();
    void onRead(boost::beast::error_code error);
    void writeNext();
    void dropAfterFailure();
    void closeSocket();
    // Applies `event` to the state; false when it means nothing in the current state.
    bool advance(ConnectionEvent event);
    bool acceptsWrites() const;
    void pingPeer();

    boost::beast::websocket::stream<SessionByteStream> stream_;
    boost::beast::flat_buffer readBuffer_;
    HttpRequest upgradeRequest_;
    // The front of the queue is being written while the queue is not empty.
    std::deque<std::string> outgoing_;
    ConnectionState state_ = ConnectionState::Handshaking;
    // Pings a phone that fell silent and drops one that stays so.
    SilenceWatch silence_;
    bool pingInFlight_ = false;
    bool silenceDropped_ = false;
    std::weak_ptr<SessionHost> host_;
    ConnectionSlot slot_;
};

}  // namespace glideon
