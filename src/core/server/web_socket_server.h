#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/assets/asset_bundle.h"
#include "core/connection/secure_url_choice.h"
#include "core/server/connection_caps.h"
#include "core/server/http_message.h"
#include "core/server/refusal_budget.h"
#include "core/server/session_host.h"

namespace glideon {

class ConnectionLimits;
class Listener;
class ServerSession;
class WebSocketConnection;

enum class FrameKind { Text, Binary };

struct WebSocketServerOptions {
    std::string address = "0.0.0.0";
    std::uint16_t port = 8080;           // 0 picks a free port (tests)
    const AssetMap* assets = nullptr;    // nullptr: the embedded bundle
    std::filesystem::path pageFileRoot;  // empty: the current directory
    ConnectionCaps caps;                 // open sockets, overall and per peer address
    // The context for TLS connections on the same port, asked for each new one (so that a
    // reissued certificate serves the next connection); empty or null: plain HTTP only.
    std::function<std::shared_ptr<boost::asio::ssl::context>()> tlsContext;
    // The local authority's certificate in PEM that /ca.crt serves; empty or an empty result:
    // none (404).
    std::function<std::string()> caCertificatePem;
    // The https URL of the page for a phone that reached the server at a host (the Host
    // header's, IPv6 without brackets), which /secure_url answers; empty or nothing: https does
    // not serve (404).
    std::function<std::optional<SecureUrlChoice>(std::string_view host)> secureUrlFor;
};

// The program's network endpoint: serves the phone client's page and assets, accepts
// WebSocket control connections that carry the connection key, and hands their frames to
// the message dispatcher. Its sessions see only the SessionHost side of it.
class WebSocketServer final : private SessionHost {
  public:
    using ClientCountCallback = std::function<void(int count)>;
    using ClientConnectedCallback = std::function<void()>;
    using MessageHandler = std::function<void(const boost::json::object& data)>;
    using NewClientAction = std::function<void(const std::shared_ptr<WebSocketConnection>&)>;
    using StartHandler = std::function<void(std::error_code)>;

    using Options = WebSocketServerOptions;

    WebSocketServer(boost::asio::io_context& context, ClientCountCallback onClientCountChanged,
                    ClientConnectedCallback onClientConnected, std::string connectionKey,
                    Options options = {});
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    // Binds and starts serving; `done` runs on the loop with the bind result. A failed bind
    // is logged and handed to `done`; the server then stays as it was.
    void start(StartHandler done);
    // Closes the listener and every HTTP session and unfinished handshake, begins a normal
    // close of every client and empties the list.
    void stop(std::function<void()> done);

    bool isRunning() const { return running_; }
    std::size_t clientCount() const { return clients_.size(); }
    // The bound port while running (useful when Options::port was 0).
    std::uint16_t boundPort() const;
    // The port clients reach: the bound one while running, the configured one otherwise.
    std::uint16_t port() const;

    // Program-wide dispatch table and new-client actions, filled once at start-up.
    static void addMessageHandler(std::string type, MessageHandler handler);
    static void addNewClientAction(NewClientAction action);
    // Empty the program-wide lists (tests build their own).
    static void clearMessageHandlers();
    static void clearNewClientActions();

    // The dispatcher: decodes one frame's payload and runs the handler of its type. Never
    // throws; every failure becomes one log line.
    static void _handleMessage(std::string_view payload, FrameKind kind);

  private:
    // What the sessions may ask of the server.
    bool checkKey(const boost::asio::ip::address& peer,
                  const std::optional<std::string>& key) override;
    HttpResponse _handleWebRequest(const HttpRequest& request) override;
    HttpResponse _handleStaticAssetRequest(const HttpRequest& request,
                                           std::string_view path) override;
    HttpResponse _handleCaCertificateRequest(const HttpRequest& request) override;
    HttpResponse _handleSecureUrlRequest(const HttpRequest& request) override;
    void assetAnswerFailed(std::string_view description) override;
    std::shared_ptr<boost::asio::ssl::context> tlsContext() const override;
    void registerSession(const std::shared_ptr<ServerSession>& session) override;
    bool acceptsClients() const override { return running_; }
    void registerHandshake(const std::shared_ptr<WebSocketConnection>& connection) override;
    void _handleClient(const std::shared_ptr<WebSocketConnection>& connection) override;
    void clientFailed(const std::shared_ptr<WebSocketConnection>& connection,
                      std::string_view description) override;
    void unregisterClient(const std::shared_ptr<WebSocketConnection>& connection) override;

    bool _keyMatches(const std::optional<std::string>& key) const;
    void _acceptSocket(boost::asio::ip::tcp::socket socket);
    void _closeSessionsAndHandshakes();
    void _reportClientCount();

    boost::asio::io_context& context_;
    Options options_;
    std::shared_ptr<Listener> listener_;
    std::vector<std::shared_ptr<WebSocketConnection>> clients_;
    ClientCountCallback onClientCountChanged_;
    ClientConnectedCallback onClientConnected_;
    bool running_ = false;
    std::string connectionKey_;
    std::shared_ptr<ConnectionLimits> limits_;
    RefusalBudget refusals_;
    // What `stop` must close besides the listed clients.
    std::vector<std::weak_ptr<ServerSession>> sessions_;
    std::vector<std::weak_ptr<WebSocketConnection>> handshakes_;
    // The sessions' view of this server. They hold it weakly, so none of them calls into a
    // destroyed server; it shares its life with the server, not its ownership.
    std::shared_ptr<SessionHost> host_{std::make_shared<int>(0), static_cast<SessionHost*>(this)};
};

}  // namespace glideon
