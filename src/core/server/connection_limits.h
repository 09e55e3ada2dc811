#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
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
    ConnectionSlot(std::shared_ptr<ConnectionLimits> limits, boost::asio::ip::address peer);
    ~ConnectionSlot();
    ConnectionSlot(ConnectionSlot&& other) noexcept;
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    // The socket became a listed client: it no longer counts as unauthenticated.
    void authenticate();
    const boost::asio::ip::address& peer() const { return peer_; }

  private:
    std::shared_ptr<ConnectionLimits> limits_;
    boost::asio::ip::address peer_;
    bool authenticated_ = false;
};

// Counts open sockets overall and per peer address, so that one peer cannot use up the
// process's file descriptors. Lives on the core loop; not locked.
class ConnectionLimits : public std::enable_shared_from_this<ConnectionLimits> {
  public:
    explicit ConnectionLimits(ConnectionCaps caps = {}) : caps_(caps) {}

    // A slot for a new socket from `peer`, or nothing when a cap is reached: the socket is
    // then closed at once.
    std::optional<ConnectionSlot> admit(const boost::asio::ip::address& peer);

    std::size_t total() const { return total_; }

  private:
    friend class ConnectionSlot;

    struct Counts {
        std::size_t open = 0;
        std::size_t unauthenticated = 0;
    };

    void release(const boost::asio::ip::address& peer, bool authenticated);
    void authenticate(const boost::asio::ip::address& peer);

    ConnectionCaps caps_;
    std::size_t total_ = 0;
    std::size_t unauthenticated_ = 0;
    std::map<boost::asio::ip::address, Counts> peers_;
};

}  // namespace glideon
