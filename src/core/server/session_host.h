#pragma once

#include <boost/asio/ip/address.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/server/http_message.h"

namespace boost::asio::ssl {
class context;
}

namespace glideon {

class ServerSession;
class WebSocketConnection;

// All that an HTTP session or a WebSocket connection may ask of the server that accepted it.
// Sessions hold it weakly (it ends with the server) and never see the server itself, so a
// session over another kind of stream can stand beside the plain one and use the same host.
class SessionHost {
  public:
    // The key check of the page and of an upgrade, within the peer's budget of refusals.
    virtual bool checkKey(const boost::asio::ip::address& peer,
                          const std::optional<std::string>& key) = 0;
    virtual HttpResponse _handleWebRequest(const HttpRequest& request) = 0;
    // `path` is the request's normalised path, under the asset prefix.
    virtual HttpResponse _handleStaticAssetRequest(const HttpRequest& request,
                                                   std::string_view path) = 0;
    // The local certificate authority's certificate, or 404 while TLS is off.
    virtual HttpResponse _handleCaCertificateRequest(const HttpRequest& request) = 0;
    // The https URL of the page for the request's host, or 404 while TLS is off.
    virtual HttpResponse _handleSecureUrlRequest(const HttpRequest& request) = 0;
    // An asset's answer could not be sent.
    virtual void assetAnswerFailed(std::string_view description) = 0;

    // The TLS context for a new connection that opens with a ClientHello, or nothing while
    // the server offers plain HTTP only.
    virtual std::shared_ptr<boost::asio::ssl::context> tlsContext() const = 0;
    // A session that took over an accepted socket, closed if the server stops.
    virtual void registerSession(const std::shared_ptr<ServerSession>& session) = 0;

    // False once the server stopped: a handshake that finishes then never becomes a client.
    virtual bool acceptsClients() const = 0;
    // A handshake in progress, closed if the server stops before it finishes.
    virtual void registerHandshake(const std::shared_ptr<WebSocketConnection>& connection) = 0;
    // A finished handshake: lists the connection as a client.
    virtual void _handleClient(const std::shared_ptr<WebSocketConnection>& connection) = 0;
    virtual void clientFailed(const std::shared_ptr<WebSocketConnection>& connection,
                              std::string_view description) = 0;
    // The connection ended: it is no longer listed.
    virtual void unregisterClient(const std::shared_ptr<WebSocketConnection>& connection) = 0;

  protected:
    ~SessionHost() = default;
};

}  // namespace glideon
