/*
 * Ties the listener, the sessions and the clients together on one io_context. An accepted socket
 * passes the connection caps and becomes a registered session; sessions call back through host_ to
 * check keys, get answers and register handshakes, and a finished handshake arrives as a client in
 * _handleClient. sessions_ and handshakes_ hold weak pointers, just enough to abort what still
 * runs, while clients_ shares ownership. stop and the destructor close all three groups. No lock
 * guards these members, so calls must not overlap with handlers running on the context.
 */
#include "core/server/web_socket_server.h"

#include <algorithm>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>
#include <chrono>
#include <filesystem>
#include <utility>

#include "core/log/debug_log.h"
#include "core/log/escape_control_characters.h"
#include "core/log/guarded_call.h"
#include "core/server/connection_limits.h"
#include "core/server/content_type.h"
#include "core/server/http_session.h"
#include "core/server/incoming_connection.h"
#include "core/server/listener.h"
#include "core/server/request_routing.h"
#include "core/server/server_session.h"
#include "core/server/web_socket_connection.h"
#include "core/util/constant_time.h"
#include "core/util/read_file.h"

namespace glideon {
namespace http = boost::beast::http;

namespace {

constexpr std::string_view pageAssetKey = "assets/web_assets/index.html";

// The list is built on the first call, so an action can be added during static initialisation too.
// All servers in the program share it.
std::vector<WebSocketServer::NewClientAction>& newClientActions() {
    static std::vector<WebSocketServer::NewClientAction> actions;
    return actions;
}

}  // namespace

// The caps are read from options_, not from the parameter, which has been moved from by then; this
// relies on options_ being declared before limits_. A null asset map is replaced by the embedded
// one, so the request handlers dereference it without a check.
WebSocketServer::WebSocketServer(boost::asio::io_context& context,
                                 ClientCountCallback onClientCountChanged,
                                 ClientConnectedCallback onClientConnected,
                                 std::string connectionKey, Options options)
    : context_(context),
      options_(std::move(options)),
      onClientCountChanged_(std::move(onClientCountChanged)),
      onClientConnected_(std::move(onClientConnected)),
      connectionKey_(std::move(connectionKey)),
      limits_(std::make_shared<ConnectionLimits>(options_.caps)) {
    if (options_.assets == nullptr) {
        options_.assets = &embeddedAssets();
    }
}

// Unlike stop, this does not report a client count. Connection handlers that run later find host_
// expired and do not reach the destroyed server.
WebSocketServer::~WebSocketServer() {
    if (listener_) {
        listener_->close();
    }
    _closeSessionsAndHandshakes();
    for (const auto& client : clients_) {
        client->close();
    }
}

void WebSocketServer::addNewClientAction(NewClientAction action) {
    newClientActions().push_back(std::move(action));
}

void WebSocketServer::clearNewClientActions() {
    newClientActions().clear();
}

std::uint16_t WebSocketServer::boundPort() const {
    // listener_ stays set after stop, so running_ has to be checked as well; 0 means that nothing
    // is bound.
    return running_ && listener_ ? listener_->port() : 0;
}

std::uint16_t WebSocketServer::port() const {
    const std::uint16_t bound = boundPort();
    // With a configured port of 0 this also returns 0 until start has bound a real port.
    return bound != 0 ? bound : options_.port;
}

void WebSocketServer::start(StartHandler done) {
    boost::system::error_code addressError;
    // Only a numeric IPv4 address parses; a name such as localhost ends in an error that goes to
    // `done`.
    const auto address = boost::asio::ip::make_address_v4(options_.address, addressError);
    std::error_code result;
    if (addressError) {
        result = addressError;
    } else {
        // The handler captures `this` but checks a weak pointer to host_ first, since the
        // listener's callback may run after the server is destroyed.
        auto listener = std::make_shared<Listener>(
            context_, [this, alive = std::weak_ptr(host_)](boost::asio::ip::tcp::socket socket) {
                if (!alive.expired()) {
                    _acceptSocket(std::move(socket));
                }
            });
        result = listener->bind({address, options_.port});
        // listener_ is replaced only after a successful bind, so a failed one is simply discarded
        // here.
        if (!result) {
            listener_ = std::move(listener);
            running_ = true;
            debugLog("WebSocket server started on port " + std::to_string(listener_->port()));
            listener_->run();
        }
    }
    if (result) {
        debugLog("Error starting WebSocket server: " + result.message());
    }
    // Posted rather than called, so `done` never runs inside start, whichever way the bind went.
    boost::asio::post(context_, [done = std::move(done), result] {
        if (done) {
            guardedCall("Error after starting the server: ", [&] { done(result); });
        }
    });
}

void WebSocketServer::stop(std::function<void()> done) {
    if (!running_) {
        debugLog("WebSocket server is not running, skipping stop.");
    } else {
        listener_->close();
        // Requests and handshakes in flight belong to this run: a keep-alive connection must
        // not bring a client to a stopped (or later restarted) server.
        _closeSessionsAndHandshakes();
        // Only begins each close; the end handlers run later and find nothing to remove.
        for (const auto& client : clients_) {
            client->close();
        }
        // Dropping these pointers does not cut the closes short: the pending operations keep their
        // connections alive.
        clients_.clear();
        // The list is empty, so the callback gets 0; running_ is still true while it runs.
        _reportClientCount();
        running_ = false;
        debugLog("WebSocket server stopped");
    }
    // `done` also runs when the server was not running. It does not wait for the clients to answer
    // their close frames.
    boost::asio::post(context_, [done = std::move(done)] {
        if (done) {
            guardedCall("Error after stopping the server: ", done);
        }
    });
}

bool WebSocketServer::_keyMatches(const std::optional<std::string>& key) const {
    return key.has_value() && constantTimeEquals(*key, connectionKey_);
}

// The budget is asked before the key, so a peer that has used it up is refused even with the right
// key. Only a missing or wrong key is recorded as a refusal; a match returns before that.
bool WebSocketServer::checkKey(const boost::asio::ip::address& peer,
                               const std::optional<std::string>& key) {
    const auto now = RefusalBudget::Clock::now();
    if (!refusals_.allowsCheck(peer, now)) {
        return false;  // the same 403, and no comparison, until the window ends
    }
    if (_keyMatches(key)) {
        return true;
    }
    if (refusals_.recordRefusal(peer, now)) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(refusals_.window());
        debugLog("Refused request without the right key from " + peer.to_string() + " (" +
                 std::to_string(refusals_.budget()) + " allowed per " +
                 std::to_string(seconds.count()) + " s)");
    }
    return false;
}

void WebSocketServer::_acceptSocket(boost::asio::ip::tcp::socket socket) {
    boost::system::error_code error;
    // The peer's address is needed for the cap per address, so it is read before a slot is
    // requested.
    const auto remote = socket.remote_endpoint(error);
    if (error) {
        return;  // the peer is gone already; the socket closes here
    }
    auto slot = limits_->admit(remote.address());
    if (!slot) {
        return;  // over a cap: closed at once
    }
    auto connection =
        std::make_shared<IncomingConnection>(std::move(socket), host_, std::move(*slot));
    // Registered before it runs, so that stop can abort it from its first step on.
    registerSession(connection);
    connection->run();
}

void WebSocketServer::registerSession(const std::shared_ptr<ServerSession>& session) {
    // Ended sessions are pruned at each registration, which keeps the list from growing with every
    // connection ever made.
    std::erase_if(sessions_, [](const auto& entry) { return entry.expired(); });
    sessions_.push_back(session);
}

std::shared_ptr<boost::asio::ssl::context> WebSocketServer::tlsContext() const {
    return options_.tlsContext ? options_.tlsContext() : nullptr;
}

void WebSocketServer::_closeSessionsAndHandshakes() {
    // The exchange empties the member first, so an abort that changes sessions_ cannot disturb
    // this loop.
    for (const auto& session : std::exchange(sessions_, {})) {
        if (const auto live = session.lock()) {
            live->abort();
        }
    }
    for (const auto& handshake : std::exchange(handshakes_, {})) {
        if (const auto live = handshake.lock()) {
            live->abortHandshake();
        }
    }
}

// An entry stays after its handshake has finished, for as long as the connection lives. That does
// no harm at a stop, because abortHandshake leaves a finished connection alone and clients are
// closed through clients_.
void WebSocketServer::registerHandshake(const std::shared_ptr<WebSocketConnection>& connection) {
    std::erase_if(handshakes_, [](const auto& entry) { return entry.expired(); });
    handshakes_.push_back(connection);
}

// Looks for the page in the asset map first and then on disk under pageFileRoot. When neither has
// it, a short error text becomes the body.
HttpResponse WebSocketServer::_handleWebRequest(const HttpRequest& request) {
    debugLog("Loading HTML file from " + std::string(pageAssetKey));
    std::string body;
    if (const auto page = findAsset(*options_.assets, pageAssetKey)) {
        body = std::string(*page);
        debugLog("HTML file loaded successfully, size: " + std::to_string(body.size()) + " bytes");
    } else {
        const std::string firstError = "asset not found: " + std::string(pageAssetKey);
        debugLogError("Error reading HTML file: ", firstError);
        debugLog("Trying alternative file system approach");
        // An empty root makes the file ./assets/web_assets/index.html, relative to the current
        // directory.
        const auto root =
            options_.pageFileRoot.empty() ? std::filesystem::path(".") : options_.pageFileRoot;
        const auto file = root / std::filesystem::path(std::string(pageAssetKey));
        // Both the existence check and the read can throw; catching that here still gives the
        // phone an answer.
        try {
            if (std::filesystem::exists(file)) {
                body = readWholeFile(file);
                debugLog("HTML file loaded from file system successfully");
            } else {
                debugLog("HTML file not found in file system either");
                body = "Error loading page - File not found";
            }
        } catch (const std::exception& error) {
            debugLog(std::string("Alternative approach also failed: ") + error.what());
            body = "Error loading page: " + firstError;
        }
    }
    return makeResponse(request, http::status::ok, htmlContentType, std::move(body));
}

HttpResponse WebSocketServer::_handleStaticAssetRequest(const HttpRequest& request,
                                                        std::string_view path) {
    const std::string key = assetKeyForPath(path);
    // The key comes from the request path, so control characters such as line breaks are escaped
    // before they reach the log.
    debugLog("Loading static asset: " + escapeControlCharacters(key));
    const auto asset = findAsset(*options_.assets, key);
    if (!asset) {
        debugLogError("Error handling static asset request: ",
                      "asset not found: " + escapeControlCharacters(key));
        return makeResponse(request, http::status::not_found, plainTextContentType,
                            "File not found");
    }
    debugLog("Static asset loaded successfully, size: " + std::to_string(asset->size()) + " bytes");
    auto response =
        makeResponse(request, http::status::ok, contentTypeForAsset(key), std::string(*asset));
    // Browsers may reuse an asset for 3600 s, one hour, so a changed one can take that long to
    // show. The 404 answer above carries no such header.
    response.set(http::field::cache_control, "public, max-age=3600");
    return response;
}

HttpResponse WebSocketServer::_handleCaCertificateRequest(const HttpRequest& request) {
    // A missing callback and an empty result both end in the 404 below.
    const std::string pem = options_.caCertificatePem ? options_.caCertificatePem() : "";
    if (pem.empty()) {
        return makeResponse(request, http::status::not_found, plainTextContentType,
                            "No CA certificate: the secure connection (HTTPS) is off");
    }
    // PEM, as stored: Android's certificate installer and iOS profiles both take it.
    auto response = makeResponse(request, http::status::ok, caCertificateContentType, pem);
    response.set(http::field::content_disposition, caCertificateDisposition);
    return response;
}

// The Host header names the address by which the phone reached this PC, and the https URL is
// chosen to match it. The port is dropped: mypc:8080 gives mypc. A header that is missing or does
// not parse leaves the host empty and is answered with 400.
HttpResponse WebSocketServer::_handleSecureUrlRequest(const HttpRequest& request) {
    const auto authority = boost::urls::parse_authority(request[http::field::host]);
    // An IPv6 host comes without its brackets.
    const std::string host = authority ? authority->host_address() : std::string();
    if (host.empty()) {
        return makeResponse(request, http::status::bad_request, plainTextContentType,
                            "Bad Request: no host");
    }
    const auto choice =
        options_.secureUrlFor ? options_.secureUrlFor(host) : std::optional<SecureUrlChoice>();
    if (!choice) {
        return makeResponse(request, http::status::not_found, plainTextContentType,
                            "The secure connection (HTTPS) is off");
    }
    // No choice at all was answered with 404 above; a choice with an empty URL gives 200 with a
    // null url, so a caller can tell the two apart.
    boost::json::object answer;
    answer["url"] =
        choice->url.empty() ? boost::json::value(nullptr) : boost::json::value(choice->url);
    auto response =
        makeResponse(request, http::status::ok, jsonContentType, boost::json::serialize(answer));
    // It follows the certificate, which follows the PC's addresses.
    response.set(http::field::cache_control, "no-store");
    return response;
}

void WebSocketServer::assetAnswerFailed(std::string_view description) {
    debugLogError("Error handling static asset request: ", description);
}

// The client is listed first, so the count callback, the connected callback and the new-client
// actions, run in that order, all see it included.
void WebSocketServer::_handleClient(const std::shared_ptr<WebSocketConnection>& connection) {
    clients_.push_back(connection);
    _reportClientCount();
    if (onClientConnected_) {
        guardedCall("Error in client connected callback: ", onClientConnected_);
    }
    debugLog("Client connected. Total clients: " + std::to_string(clients_.size()));
    // Actions run in the order they were added. None may add or clear actions, as that would
    // change the vector under this loop.
    for (const auto& action : newClientActions()) {
        // An action that fails must neither end the loop nor cost the client its connection.
        guardedCall("Error running new-client action: ", [&] { action(connection); });
    }
}

// A connection that is no longer listed, for example after stop, removes nothing, but the current
// count is still reported and logged.
void WebSocketServer::unregisterClient(const std::shared_ptr<WebSocketConnection>& connection) {
    std::erase(clients_, connection);
    _reportClientCount();
    debugLog("Client disconnected. Total clients: " + std::to_string(clients_.size()));
}

// The connection calls unregisterClient right after this. If one of three clients fails, this
// reports 2, and the second call finds nothing to remove and reports 2 again, so the count
// callback must accept repeated values.
void WebSocketServer::clientFailed(const std::shared_ptr<WebSocketConnection>& connection,
                                   std::string_view description) {
    debugLog("Client error: " + std::string(description));
    std::erase(clients_, connection);
    _reportClientCount();
}

void WebSocketServer::_reportClientCount() {
    if (onClientCountChanged_) {
        const int count = static_cast<int>(clients_.size());
        // The guard keeps a failing callback from interrupting the caller; stop, for instance,
        // still has to clear running_ afterwards.
        guardedCall("Error in client count callback: ", [&] { onClientCountChanged_(count); });
    }
}

}  // namespace glideon
