#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/server/connection_caps.h"

namespace glideon {

class ConnectionLimits;

// One admitted socket's place in the counts; gives it back when destroyed. Moves with the
// socket from the HTTP session to the WebSocket connection.
class ConnectionSlot {
  public:
    ConnectionSlot(std::shared_ptr<ConnectionLimits> limits, std::uint64_t id,
                   boost::asio::ip::address peer);
    ~ConnectionSlot();
    ConnectionSlot(ConnectionSlot&& other) noexcept;
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    // How the socket is closed when a newcomer needs its place. A socket without one is
    // never evicted.
    void setEviction(std::function<void()> evict);
    // The socket carried the right key: it is no longer evicted for a newcomer.
    void keyShown();
    // The socket became a listed client: it no longer counts as unauthenticated.
    void authenticate();
    const boost::asio::ip::address& peer() const { return peer_; }

  private:
    std::shared_ptr<ConnectionLimits> limits_;
    std::uint64_t id_;
    boost::asio::ip::address peer_;
};

// Counts open sockets overall and per peer address, so that one peer cannot use up the
// process's file descriptors. When the sockets that have not proven the key fill their cap,
// the oldest of them that has not shown the key gives its place to the newcomer, so that
// sockets that never send a request cannot keep a phone out. Lives on the core loop; not
// locked.
class ConnectionLimits : public std::enable_shared_from_this<ConnectionLimits> {
  public:
    explicit ConnectionLimits(ConnectionCaps caps = {}) : caps_(caps) {}

    // A slot for a new socket from `peer`, or nothing when a cap is reached and no socket
    // can be evicted: the socket is then closed at once.
    std::optional<ConnectionSlot> admit(const boost::asio::ip::address& peer);

    std::size_t total() const { return sockets_.size(); }

  private:
    friend class ConnectionSlot;

    // An open socket; every count is taken from these.
    struct Socket {
        boost::asio::ip::address peer;
        bool authenticated = false;
        // How the socket is closed for a newcomer; empty once it showed the key or became a
        // listed client, and for sockets that cannot be closed.
        std::function<void()> evict;
    };

    // Closes the oldest socket that may be evicted and takes it out of the counts at once;
    // false when there is none.
    bool evictOldest();
    Socket* find(std::uint64_t id);

    ConnectionCaps caps_;
    // Open sockets by admission order (ids only grow).
    std::map<std::uint64_t, Socket> sockets_;
    std::uint64_t nextId_ = 0;
};

}  // namespace glideon
