#include <stdexcept>

#include "core/server/tls_session.h"

namespace glideon {

// Built without TLS: the server has no TLS context, so it never asks for a TLS session.
std::shared_ptr<ServerSession> makeTlsSession(boost::beast::tcp_stream, boost::beast::flat_buffer,
                                              std::weak_ptr<SessionHost>, ConnectionSlot,
                                              std::shared_ptr<boost::asio::ssl::context>) {
    throw std::logic_error("this build of Glideon has no TLS");
}

}  // namespace glideon
