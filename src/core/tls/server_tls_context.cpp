/*
 * Builds the TLS context for the server's connections: TLS 1.2 or later, fixed ciphers and key
 * exchange groups, and the server certificate with its authority as the chain. A setting that
 * OpenSSL refuses throws, so a partly configured context does not reach the caller.
 */
#include "core/tls/server_tls_context.h"

#include <openssl/ssl.h>

#include "core/tls/openssl_error.h"

namespace glideon::tls {
namespace {

// TLS 1.2: ECDHE with the server's ECDSA key and an AEAD cipher. TLS 1.3 suites are all AEAD
// with ephemeral key exchange; these are its three common ones.
constexpr const char* tls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305";
constexpr const char* tls13Suites =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* groups = "X25519:P-256:P-384";

}  // namespace

std::shared_ptr<boost::asio::ssl::context> makeServerTlsContext(const KeyAndCertificate& server,
                                                                X509* authority) {
    auto context =
        std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    // Borrowed: `context` owns it and frees it, also when a check below throws.
    SSL_CTX* native = context->native_handle();
    checkOpenSsl(SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) == 1,
                 "cannot set the lowest TLS version");
    // With the server's preference set, the order of the cipher lists above decides, not the
    // client's.
    SSL_CTX_set_options(
        native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // This call covers TLS 1.2 only; the TLS 1.3 suites have a list and a function of their own.
    checkOpenSsl(SSL_CTX_set_cipher_list(native, tls12Ciphers) == 1, "cannot set the ciphers");
    checkOpenSsl(SSL_CTX_set_ciphersuites(native, tls13Suites) == 1,
                 "cannot set the TLS 1.3 cipher suites");
    checkOpenSsl(SSL_CTX_set1_groups_list(native, groups) == 1,
                 "cannot set the key exchange groups");
    checkOpenSsl(SSL_CTX_use_certificate(native, server.certificate.get()) == 1,
                 "cannot use the server certificate");
    // The chain belongs to the certificate set last, so this must follow SSL_CTX_use_certificate.
    // The "add1" form takes its own reference, leaving the caller's in place.
    checkOpenSsl(SSL_CTX_add1_chain_cert(native, authority) == 1,
                 "cannot add the authority to the chain");
    checkOpenSsl(SSL_CTX_use_PrivateKey(native, server.key.get()) == 1,
                 "cannot use the server key");
    checkOpenSsl(SSL_CTX_check_private_key(native) == 1,
                 "the server key does not match its certificate");
    return context;
}

}  // namespace glideon::tls
