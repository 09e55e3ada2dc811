#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>

#include "core/server/connection_limits.h"
#include "core/server/server_session.h"
#include "core/server/session_host.h"

namespace boost::asio::ssl {
class context;
}

namespace glideon {

// An HTTP session that first completes the TLS handshake whose ClientHello begins in `buffer`,
// then serves the same routes as a plain one (and hands `wss` upgrades over). Not started yet.
// Only builds with TLS have one; the server asks for it only when it has a TLS context.
std::shared_ptr<ServerSession> makeTlsSession(boost::beast::tcp_stream stream,
                                              boost::beast::flat_buffer buffer,
                                              std::weak_ptr<SessionHost> host, ConnectionSlot slot,
                                              std::shared_ptr<boost::asio::ssl::context> context);

}  // namespace glideon
