#include "core/server/tls_session.h"

#include <boost/asio/ssl/context.hpp>

#include "core/server/http_session_impl.h"
#include "core/server/tls_session_stream.h"

namespace glideon {

template class HttpSession<TlsStream>;

std::shared_ptr<ServerSession> makeTlsSession(boost::beast::tcp_stream stream,
                                              boost::beast::flat_buffer buffer,
                                              std::weak_ptr<SessionHost> host, ConnectionSlot slot,
                                              std::shared_ptr<boost::asio::ssl::context> context) {
    // The stream's SSL object holds its own reference to the context's SSL_CTX, so a
    // reissued certificate may replace the context while this connection goes on.
    return std::make_shared<HttpSession<TlsStream>>(TlsStream(std::move(stream), *context),
                                                    std::move(buffer), std::move(host),
                                                    std::move(slot));
}

}  // namespace glideon
