#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/beast_client.h"

namespace glideon::testing {

// What a test's TLS client offers, and whom it trusts: only the CA certificate in
// `trustedCa`, checked against `host` (an IP address or a DNS name).
struct TlsClientOptions {
    std::filesystem::path trustedCa;
    std::string host = "127.0.0.1";
    int minVersion = 0;  // 0: OpenSSL's default; else TLS1_VERSION and so on
    int maxVersion = 0;
    std::string ciphers;  // TLS 1.2 and older; empty: the default
    std::string suites;   // TLS 1.3; empty: the default
    std::string from;     // the loopback address it connects from; empty: any
};

// A synchronous TLS client on loopback, its reads bounded so a fault fails instead of hanging.
class TlsClient {
  public:
    TlsClient(std::uint16_t port, const TlsClientOptions& options);
    ~TlsClient();
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    // The handshake's result: success only when the chain and the host verify.
    boost::system::error_code handshake();
    // The server's certificate after a handshake (owned by the caller).
    X509* peerCertificate() const;
    // The protocol version negotiated ("TLSv1.3"...).
    std::string protocol() const;
    // The cipher suite negotiated ("TLS_AES_256_GCM_SHA384"...).
    std::string cipher() const;
    // One GET over the handshaken connection (it closes after the answer).
    HttpResult get(const std::string& target);
    // Upgrades the handshaken connection to a WebSocket on `target`; throws when refused.
    void webSocketHandshake(const std::string& target);
    void sendText(const std::string& text);

  private:
    boost::asio::io_context context_;
    boost::asio::ssl::context tls_;
    boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>> stream_;
    std::string host_;
};

// The first flight of a TLS client made with `options`: a real ClientHello, for tests that
// send it in pieces or break it.
std::string clientHelloBytes(const TlsClientOptions& options);

}  // namespace glideon::testing
