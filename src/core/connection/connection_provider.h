#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/connection/connection_snapshot.h"
#include "core/connection/secure_url_choice.h"
#include "core/platform/network_change_watch.h"
#include "core/platform/network_interfaces.h"
#include "core/server/web_socket_server.h"
#include "core/tls/server_certificates.h"

namespace glideon {

// The program's one connection state: the LAN address (found by itself, and followed when the
// machine moves to another network), the port, the connection key, whether the server runs
// and how many clients are connected. Owns the server. Listeners are notified after every
// change. Lives on the core loop.
class ConnectionProvider {
  public:
    using InterfaceLister = std::function<std::vector<platform::NetworkInterface>()>;
    using ChangeWatchStarter = std::function<std::unique_ptr<platform::NetworkChangeWatch>(
        boost::asio::io_context&, std::function<void()>)>;
    using Listener = std::function<void()>;

    // How often the address is looked for again once found, where no change watch tells.
    // Listing the interfaces takes well under a millisecond; a few seconds is soon enough after
    // a laptop wakes elsewhere.
    static constexpr std::chrono::milliseconds kAddressCheckInterval{3000};
    // How long a change reported by the watch may be followed by others (a new lease brings an
    // address and its routes) before the interfaces are listed.
    static constexpr std::chrono::milliseconds kAddressChangeSettle{250};

    // `certificates` serve https and wss on the server's port (null: plain HTTP only); a TLS
    // context of the caller's own in `serverOptions` comes first. With `watchChanges` (the
    // system's: platform::watchNetworkChanges) the interfaces are listed again when the system
    // reports a change; without it, or where the system reports none, every
    // `addressCheckInterval`.
    explicit ConnectionProvider(
        boost::asio::io_context& context,
        std::unique_ptr<ServerCertificates> certificates = nullptr,
        InterfaceLister listInterfaces = platform::listNetworkInterfaces,
        WebSocketServerOptions serverOptions = {},
        std::chrono::milliseconds addressCheckInterval = kAddressCheckInterval,
        const ChangeWatchStarter& watchChanges = {});
    ~ConnectionProvider();
    ConnectionProvider(const ConnectionProvider&) = delete;
    ConnectionProvider& operator=(const ConnectionProvider&) = delete;

    const std::string& localIp() const { return localIp_; }
    // The server's port: the one it listens on, or will (its options are the one source).
    std::uint16_t port() const { return _webSocketServer->port(); }
    const std::string& connectionKey() const { return connectionKey_; }
    bool isRunning() const { return isRunning_; }
    int clientCount() const { return clientCount_; }
    void setOnNewConnection(std::function<void()> callback) {
        onNewConnection_ = std::move(callback);
    }

    // "http://" + localIp + ":" + port + "/web?key=" + connectionKey.
    std::string getQrCodeUrl() const;
    // The same page over https, on the same port: by the address when the server certificate
    // holds it, else by the PC's .local name, else none (see `chooseSecureUrl`).
    SecureUrlChoice secureUrlChoice() const;
    // The URL of `secureUrlChoice`: empty when no https URL could be verified.
    std::string getSecureQrCodeUrl() const;
    // Whether https can be served now: there are certificates and a server certificate has
    // been issued from them.
    bool isSecureAvailable() const;
    ConnectionSnapshot snapshot() const;

    // Starts the server unless it runs; `done` (optional) runs once the attempt is over.
    void startServer(std::function<void()> done = {});
    void stopServer(std::function<void()> done = {});

    void addListener(Listener listener);

    WebSocketServer& server() { return *_webSocketServer; }
    // The local certificate authority behind https and wss, or null when TLS is off.
    ServerCertificates* certificates() { return certificates_.get(); }

  private:
    std::string _connectionUrl(const char* scheme) const;
    void _generateConnectionKey();
    void _detectLocalIp();
    void _watchLocalIp();
    void _checkLocalIpSoon();
    void _checkLocalIp();
    void notifyListeners();
    // Every address of the listing, for the server certificate; reissues it when they change.
    // Returns whether they did.
    bool _followAddresses(const std::vector<platform::NetworkInterface>& interfaces);
    // One line when the https URL cannot use the address, again whenever that changes.
    void _logSecureDetour();

    boost::asio::io_context& context_;
    InterfaceLister listInterfaces_;
    std::string localIp_;
    std::string connectionKey_;
    bool isRunning_ = false;
    int clientCount_ = 0;
    // Outlives the server, whose TLS connections ask it for the context.
    std::unique_ptr<ServerCertificates> certificates_;
    std::optional<std::vector<std::string>> listedAddresses_;  // as last issued for
    std::string loggedSecureDetour_;
    std::unique_ptr<WebSocketServer> _webSocketServer;
    std::function<void()> onNewConnection_;
    bool starting_ = false;
    std::vector<Listener> listeners_;
    boost::asio::steady_timer addressTimer_;
    std::chrono::milliseconds addressCheckInterval_;
    std::unique_ptr<platform::NetworkChangeWatch> changeWatch_;  // null: polling
    bool addressCheckFailing_ = false;
    // Work posted to the loop checks this, so none of it touches a destroyed provider.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glideon
