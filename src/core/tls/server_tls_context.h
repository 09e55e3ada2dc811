#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>

#include "core/tls/certificate_authority.h"

namespace glideon::tls {

// The server's TLS context for `server` (sent with `authority` as its chain): TLS 1.2 and
// 1.3 only, ECDHE key exchange with AES-GCM or ChaCha20-Poly1305, no compression, no
// renegotiation.
std::shared_ptr<boost::asio::ssl::context> makeServerTlsContext(const KeyAndCertificate& server,
                                                                X509* authority);

}  // namespace glideon::tls
