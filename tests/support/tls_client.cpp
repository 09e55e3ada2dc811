/*
 * Runs a blocking TLS client through its stages against a local server, and can also produce a
 * ClientHello without any network. One stream_ holds the TCP, TLS and WebSocket layers on top of
 * each other, and each method works at the layer it needs. The constructor deals with the TCP
 * socket, handshake() must then succeed, and after it either get() or webSocketHandshake() uses
 * the connection; sendText() needs the latter. Both the client and clientHelloBytes() take their
 * versions and ciphers from configure().
 */
#include "support/tls_client.h"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <stdexcept>

namespace glideon::testing {
namespace {

void configure(SSL_CTX* native, const TlsClientOptions& options) {
    // The tests ask for what OpenSSL's own security level would refuse to offer (TLS 1.0,
    // SHA-1 ciphers), so that it is the server that refuses them.
    SSL_CTX_set_security_level(native, 0);
    // The two bounds are independent, and 0 leaves that one as the context has it. Setting both to
    // TLS1_2_VERSION offers TLS 1.2 alone.
    if (options.minVersion != 0) {
        SSL_CTX_set_min_proto_version(native, options.minVersion);
    }
    if (options.maxVersion != 0) {
        SSL_CTX_set_max_proto_version(native, options.maxVersion);
    }
    // OpenSSL keeps the TLS 1.3 suites apart from the older ciphers, hence two calls. A list that
    // selects nothing throws, so that a test does not go on with an offer it did not ask for.
    if (!options.ciphers.empty() && SSL_CTX_set_cipher_list(native, options.ciphers.c_str()) != 1) {
        throw std::runtime_error("the client cannot offer " + options.ciphers);
    }
    if (!options.suites.empty() && SSL_CTX_set_ciphersuites(native, options.suites.c_str()) != 1) {
        throw std::runtime_error("the client cannot offer " + options.suites);
    }
}

// A stream copies its context's settings when it is made: the context is complete first.
boost::asio::ssl::context clientContext(const TlsClientOptions& options) {
    boost::asio::ssl::context tls(boost::asio::ssl::context::tls_client);
    configure(tls.native_handle(), options);
    // Without a CA file the trust store stays empty while verification stays on, so handshake()
    // then reports an error.
    if (!options.trustedCa.empty()) {
        tls.load_verify_file(options.trustedCa.string());
    }
    tls.set_verify_mode(boost::asio::ssl::verify_peer);
    return tls;
}

}  // namespace

// stream_ is built from context_ and tls_, so both must stay declared before it in the class. The
// name check is set on this stream before any handshake, since it runs while the server's
// certificate is verified.
TlsClient::TlsClient(std::uint16_t port, const TlsClientOptions& options)
    : tls_(clientContext(options)), stream_(context_, tls_), host_(options.host) {
    stream_.next_layer().set_verify_callback(boost::asio::ssl::host_name_verification(host_));
    auto& tcp = boost::beast::get_lowest_layer(stream_);
    tcp.expires_after(std::chrono::seconds(10));
    connectFrom(tcp.socket(), port, options.from);
}

TlsClient::~TlsClient() = default;

boost::system::error_code TlsClient::handshake() {
    boost::system::error_code error;
    boost::beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(10));
    stream_.next_layer().handshake(boost::asio::ssl::stream_base::client, error);
    return error;
}

// Takes a new reference, which the caller releases with X509_free; null when the server has sent
// no certificate.
X509* TlsClient::peerCertificate() const {
    return SSL_get1_peer_certificate(
        const_cast<decltype(stream_)&>(stream_).next_layer().native_handle());
}

std::string TlsClient::protocol() const {
    return SSL_get_version(const_cast<decltype(stream_)&>(stream_).next_layer().native_handle());
}

std::string TlsClient::cipher() const {
    return SSL_get_cipher_name(
        const_cast<decltype(stream_)&>(stream_).next_layer().native_handle());
}

// Writes to the TLS layer directly, beneath the WebSocket one. Failures throw here, whereas
// handshake() returns them.
HttpResult TlsClient::get(const std::string& target) {
    namespace http = boost::beast::http;
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, host_);
    request.keep_alive(false);
    boost::beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(10));
    http::write(stream_.next_layer(), request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream_.next_layer(), buffer, response);
    return toHttpResult(response);
}

void TlsClient::webSocketHandshake(const std::string& target) {
    // The WebSocket stream has timeout settings of its own, so the TCP layer's timer is switched
    // off first.
    boost::beast::get_lowest_layer(stream_).expires_never();
    stream_.set_option(
        boost::beast::websocket::stream_base::timeout::suggested(boost::beast::role_type::client));
    stream_.handshake(host_, target);
}

void TlsClient::sendText(const std::string& text) {
    stream_.text(true);
    stream_.write(boost::asio::buffer(text));
}

// Of the options only the versions, ciphers and suites count here; the CA, host and source address
// are not used.
std::string clientHelloBytes(const TlsClientOptions& options) {
    boost::asio::ssl::context tls(boost::asio::ssl::context::tls_client);
    configure(tls.native_handle(), options);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(tls.native_handle()), SSL_free);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl.get(), in, out);  // the SSL object owns both now
    SSL_set_connect_state(ssl.get());
    SSL_do_handshake(ssl.get());  // wants to read the answer: the hello is written
    char* data = nullptr;
    // data points into the BIO's own buffer, which goes when ssl is freed on return, so the bytes
    // are copied out.
    const long size = BIO_get_mem_data(out, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace glideon::testing
