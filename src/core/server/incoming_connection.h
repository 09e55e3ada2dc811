#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>
#include <optional>

#include "core/server/connection_limits.h"
#include "core/server/server_session.h"
#include "core/server/session_host.h"

namespace glideon {

// A newly accepted socket: waits for its first bytes, tells a TLS ClientHello from plain
// HTTP and starts the matching HTTP session on the same port. A socket that sends nothing
// within a few seconds is closed, so that silent sockets cannot hold the places of the
// unproven ones for the whole request time (a browser speaks at once).
class IncomingConnection final : public ServerSession,
                                 public std::enable_shared_from_this<IncomingConnection> {
  public:
    IncomingConnection(boost::asio::ip::tcp::socket socket, std::weak_ptr<SessionHost> host,
                       ConnectionSlot slot);
    void run() override;
    void abort() override;

  private:
    enum class State {
        Waiting,     // for the first bytes, or for enough of them to decide
        HandedOver,  // a session took the socket
        Aborted,     // the server stopped it, or the peer failed to speak in time
    };

    void onFirstBytes(boost::beast::error_code error, std::size_t count);
    void onDetected(boost::beast::error_code error, bool isTls);
    void startSession(std::shared_ptr<ServerSession> session);
    void close();

    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    std::weak_ptr<SessionHost> host_;
    std::optional<ConnectionSlot> slot_;
    State state_ = State::Waiting;
};

}  // namespace glideon
