/*
 * Keeps what a phone needs to connect (key, local address, server state) and tells listeners when
 * it changes. The first address listing is posted to the io_context; later ones follow a change
 * watch or, without one, a repeating timer. Starting and stopping the server report back through
 * callbacks. The posted, timer and server callbacks that use this object hold a weak pointer to
 * `alive_` and return early once it has expired. Listeners get no arguments, so state must be
 * updated before they are notified.
 */
#include "core/connection/connection_provider.h"

#include <array>
#include <boost/asio/post.hpp>
#include <exception>
#include <string_view>
#include <vector>

#include "core/connection/address_selection.h"
#include "core/log/debug_log.h"
#include "core/log/guarded_call.h"
#include "core/platform/secure_random.h"

namespace glideon {

// A TLS context already present in `serverOptions` takes precedence: the certificates are then
// dropped, and isSecureAvailable stays false. The key is made before the server because the server
// is given it here, and the option callbacks must be set before the options are moved into the
// server.
ConnectionProvider::ConnectionProvider(boost::asio::io_context& context,
                                       std::unique_ptr<ServerCertificates> certificates,
                                       InterfaceLister listInterfaces,
                                       WebSocketServerOptions serverOptions,
                                       std::chrono::milliseconds addressCheckInterval,
                                       const ChangeWatchStarter& watchChanges)
    : context_(context),
      listInterfaces_(std::move(listInterfaces)),
      certificates_(serverOptions.tlsContext ? nullptr : std::move(certificates)),
      addressTimer_(context),
      addressCheckInterval_(addressCheckInterval) {
    _generateConnectionKey();
    if (watchChanges) {
        // Watching before the first listing, so that no change falls between the two.
        try {
            changeWatch_ = watchChanges(context_, [this] { _checkLocalIpSoon(); });
        } catch (const std::exception& error) {
            // changeWatch_ stays empty after a failure, which makes _watchLocalIp use the timer.
            debugLog(std::string("Cannot follow address changes, checking every few seconds: ") +
                     error.what());
        }
    }
    if (certificates_) {
        // The callback holds a plain pointer, so it may be called only while certificates_ keeps
        // the object.
        serverOptions.tlsContext = [certificates = certificates_.get()] {
            return certificates->context();
        };
        serverOptions.caCertificatePem = [certificates = certificates_.get()] {
            return certificates->caCertificatePem();
        };
        // The same choice as for the QR code, made for the host that the phone used.
        serverOptions.secureUrlFor = [this](std::string_view host) {
            return isSecureAvailable()
                       ? std::optional(chooseSecureUrl(host, port(), connectionKey_,
                                                       certificates_->certifiedNames()))
                       : std::nullopt;
        };
    }
    _detectLocalIp();
    _webSocketServer = std::make_unique<WebSocketServer>(
        context_,
        [this](int count) {
            clientCount_ = count;
            notifyListeners();
        },
        [this] {
            if (onNewConnection_) {
                onNewConnection_();
            }
        },
        connectionKey_, std::move(serverOptions));
}

// Once `alive_` is gone with the other members, handlers still waiting in the loop see it expired
// and leave `this` alone.
ConnectionProvider::~ConnectionProvider() = default;

void ConnectionProvider::_generateConnectionKey() {
    // Four random bytes give eight independent, uniform hexadecimal digits.
    std::array<std::uint8_t, 4> bytes{};
    platform::fillSecureRandom(bytes);
    constexpr char digits[] = "0123456789abcdef";
    connectionKey_.clear();
    for (const auto byte : bytes) {
        // The high half goes first, and a leading zero is kept: 0x0A becomes "0a", so the key has
        // eight digits for any four bytes.
        connectionKey_.push_back(digits[byte >> 4]);
        connectionKey_.push_back(digits[byte & 0x0F]);
    }
}

void ConnectionProvider::_detectLocalIp() {
    // The listing and the choice run on the loop, after construction has returned.
    boost::asio::post(context_, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) {
            return;
        }
        try {
            const auto interfaces = listInterfaces_();
            localIp_ = chooseLocalIp(interfaces);
            _followAddresses(interfaces);
        } catch (const std::exception& error) {
            debugLog(std::string("Error detecting local IP: ") + error.what());
            localIp_ = "127.0.0.1";
            _followAddresses({});  // https still serves this PC itself
        }
        notifyListeners();
        // Reached after a failed listing too, so the timer or the next reported change can still
        // replace the loopback address.
        _watchLocalIp();
    });
}

void ConnectionProvider::_watchLocalIp() {
    if (changeWatch_) {
        return;  // the watch calls _checkLocalIpSoon
    }
    // The timer fires once and is set again after each check, so checks do not overlap and the
    // interval counts from the end of the last one.
    addressTimer_.expires_after(addressCheckInterval_);
    addressTimer_.async_wait(
        [this, alive = std::weak_ptr<int>(alive_)](const boost::system::error_code& error) {
            if (error || alive.expired()) {
                return;
            }
            _checkLocalIp();
            _watchLocalIp();
        });
}

void ConnectionProvider::_checkLocalIpSoon() {
    // Each further change within the pause starts it again: one listing per burst.
    addressTimer_.expires_after(kAddressChangeSettle);
    addressTimer_.async_wait(
        [this, alive = std::weak_ptr<int>(alive_)](const boost::system::error_code& error) {
            // A wait cut short by a further change arrives here with an error and is ignored.
            if (!error && !alive.expired()) {
                _checkLocalIp();
            }
        });
}

// Lists the interfaces again and notifies at most once, whether the address, the certificate's
// addresses or both have changed.
void ConnectionProvider::_checkLocalIp() {
    // Quiet while nothing changes: the choice is made without its lines, and made again into
    // the log only when it differs.
    std::vector<platform::NetworkInterface> interfaces;
    std::string chosen;
    try {
        interfaces = listInterfaces_();
        chosen = chooseLocalIp(interfaces, [](std::string_view) {});
    } catch (const std::exception& error) {
        // The address in use stays; a listing that keeps failing is reported once.
        if (!addressCheckFailing_) {
            addressCheckFailing_ = true;
            debugLog(std::string("Error checking local IP: ") + error.what());
        }
        return;
    }
    // A listing that works ends the silence, so a later failure is reported again.
    addressCheckFailing_ = false;
    // What the certificate holds decides the https URL, so a reissue is news as well.
    if (_followAddresses(interfaces) && chosen == localIp_) {
        notifyListeners();
        return;
    }
    if (chosen == localIp_) {
        return;
    }
    // This second run uses the default log; the same list leads to the same choice. The
    // certificates already know the list, so listeners can ask for the https URL of the new
    // address.
    chooseLocalIp(interfaces);
    debugLog("Local IP changed from " + localIp_ + " to " + chosen);
    localIp_ = std::move(chosen);
    notifyListeners();
}

// Returns true only when the certificates were given a new list. Every listed address counts,
// including those on interfaces that the URL choice skips, and order matters: the same addresses
// in another order are a change.
bool ConnectionProvider::_followAddresses(
    const std::vector<platform::NetworkInterface>& interfaces) {
    if (certificates_ == nullptr) {
        return false;
    }
    std::vector<std::string> addresses;
    for (const auto& networkInterface : interfaces) {
        for (const auto& address : networkInterface.addresses) {
            addresses.push_back(address.text);
        }
    }
    if (addresses == listedAddresses_) {
        return false;
    }
    listedAddresses_ = addresses;
    certificates_->addressesChanged(addresses);
    return true;
}

// Logs the line only when it differs from the last one. An empty line is remembered as well, so a
// detour that ends and comes back is logged again.
void ConnectionProvider::_logSecureDetour() {
    const std::string line = isSecureAvailable() && !localIp_.empty()
                                 ? secureUrlDetourLine(localIp_, secureUrlChoice())
                                 : std::string();
    if (line != loggedSecureDetour_) {
        loggedSecureDetour_ = line;
        if (!line.empty()) {
            debugLog(line);
        }
    }
}

std::string ConnectionProvider::_connectionUrl(const char* scheme) const {
    // The parentheses make a std::string first, since two character pointers cannot be added.
    return scheme + ("://" + localIp_) + ":" + std::to_string(port()) +
           "/web?key=" + connectionKey_;
}

std::string ConnectionProvider::getQrCodeUrl() const {
    return _connectionUrl("http");
}

// Without certificates the choice is made from an empty set of names.
SecureUrlChoice ConnectionProvider::secureUrlChoice() const {
    return chooseSecureUrl(localIp_, port(), connectionKey_,
                           certificates_ ? certificates_->certifiedNames() : CertifiedNames{});
}

std::string ConnectionProvider::getSecureQrCodeUrl() const {
    return secureUrlChoice().url;
}

bool ConnectionProvider::isSecureAvailable() const {
    return certificates_ != nullptr && certificates_->hasServerCertificate();
}

// Copies the state of this moment. The https fields keep their defaults without a server
// certificate, and the https URL also needs a known address.
ConnectionSnapshot ConnectionProvider::snapshot() const {
    ConnectionSnapshot snapshot;
    snapshot.localIp = localIp_;
    snapshot.port = port();
    snapshot.connectionKey = connectionKey_;
    snapshot.url = getQrCodeUrl();
    snapshot.isRunning = isRunning_;
    snapshot.clientCount = clientCount_;
    if (isSecureAvailable()) {
        snapshot.secureServed = true;
        snapshot.caFingerprint = certificates_->caFingerprint();
        if (!localIp_.empty()) {
            auto choice = secureUrlChoice();
            snapshot.secureUrl = std::move(choice.url);
            snapshot.secureDetour = choice.detour;
        }
    }
    return snapshot;
}

// A call while the server runs or starts does not start it again; it only posts `done`, which may
// then run before the start under way has finished. `done` gets no error, so it has to ask
// isRunning() for the outcome.
void ConnectionProvider::startServer(std::function<void()> done) {
    if (isRunning_ || starting_) {
        if (done) {
            boost::asio::post(context_, std::move(done));
        }
        return;
    }
    starting_ = true;
    _webSocketServer->start(
        [this, alive = std::weak_ptr<int>(alive_), done = std::move(done)](std::error_code error) {
            if (alive.expired()) {
                return;
            }
            // Cleared on failure as well, so that a later call can try again.
            starting_ = false;
            if (error) {
                debugLog("Error starting server: " + error.message());
                isRunning_ = false;
                notifyListeners();
            } else {
                // Set before the notification, because a listener may do nothing until isRunning()
                // is true, as the headless one does.
                isRunning_ = true;
                notifyListeners();
                debugLog("Server started on " + localIp_ + ":" + std::to_string(port()));
            }
            if (done) {
                guardedCall("Error after starting the server: ", done);
            }
        });
}

// `done` runs last, after the state is reset and the listeners have heard, so it may end the loop.
// It is dropped uncalled if this object is gone by then.
void ConnectionProvider::stopServer(std::function<void()> done) {
    _webSocketServer->stop([this, alive = std::weak_ptr<int>(alive_), done = std::move(done)] {
        if (alive.expired()) {
            return;
        }
        isRunning_ = false;
        clientCount_ = 0;
        notifyListeners();
        if (done) {
            guardedCall("Error after stopping the server: ", done);
        }
    });
}

// Adding does not call the listener; it first hears of the next change.
void ConnectionProvider::addListener(Listener listener) {
    listeners_.push_back(std::move(listener));
}

void ConnectionProvider::notifyListeners() {
    // Done here so that each change of state also brings the logged detour up to date.
    _logSecureDetour();
    // A listener may add listeners while it runs.
    // One that throws must neither keep the others from hearing nor end the loop.
    const auto current = listeners_;
    // Goes over the copy, as adding to the vector in use could move its elements; a listener added
    // now waits for the next round.
    for (const auto& listener : current) {
        guardedCall("Error notifying a connection listener: ", listener);
    }
}

}  // namespace glideon
