#include "core/server/connection_limits.h"

#include <algorithm>
#include <utility>

namespace glideon {

ConnectionSlot::ConnectionSlot(std::shared_ptr<ConnectionLimits> limits, std::uint64_t id,
                               boost::asio::ip::address peer)
    : limits_(std::move(limits)), id_(id), peer_(std::move(peer)) {}

ConnectionSlot::ConnectionSlot(ConnectionSlot&& other) noexcept
    : limits_(std::move(other.limits_)), id_(other.id_), peer_(other.peer_) {}

ConnectionSlot::~ConnectionSlot() {
    if (limits_) {
        // An evicted socket is out of the counts already: nothing is given back twice.
        limits_->sockets_.erase(id_);
    }
}

void ConnectionSlot::setEviction(std::function<void()> evict) {
    if (auto* socket = limits_ ? limits_->find(id_) : nullptr) {
        socket->evict = std::move(evict);
    }
}

void ConnectionSlot::keyShown() {
    setEviction(nullptr);
}

void ConnectionSlot::authenticate() {
    if (auto* socket = limits_ ? limits_->find(id_) : nullptr) {
        socket->authenticated = true;
        socket->evict = nullptr;
    }
}

std::optional<ConnectionSlot> ConnectionLimits::admit(const boost::asio::ip::address& peer) {
    std::size_t peerOpen = 0;
    std::size_t peerUnauthenticated = 0;
    std::size_t unauthenticated = 0;
    for (const auto& [id, socket] : sockets_) {
        const bool fromPeer = socket.peer == peer;
        peerOpen += fromPeer ? 1 : 0;
        peerUnauthenticated += fromPeer && !socket.authenticated ? 1 : 0;
        unauthenticated += socket.authenticated ? 0 : 1;
    }
    if (sockets_.size() >= caps_.total || peerOpen >= caps_.perPeer ||
        peerUnauthenticated >= caps_.unauthenticatedPerPeer) {
        return std::nullopt;
    }
    if (unauthenticated >= caps_.unauthenticated && !evictOldest()) {
        return std::nullopt;
    }
    const auto id = nextId_++;
    sockets_[id].peer = peer;
    return ConnectionSlot(shared_from_this(), id, peer);
}

bool ConnectionLimits::evictOldest() {
    const auto victim = std::ranges::find_if(
        sockets_, [](const auto& entry) { return static_cast<bool>(entry.second.evict); });
    if (victim == sockets_.end()) {
        return false;
    }
    // Out of the counts at once: the socket's owner lets go of its slot only later, when its
    // cancelled operation has finished.
    const auto evict = std::move(victim->second.evict);
    sockets_.erase(victim);
    evict();
    return true;
}

ConnectionLimits::Socket* ConnectionLimits::find(std::uint64_t id) {
    const auto found = sockets_.find(id);
    return found == sockets_.end() ? nullptr : &found->second;
}

}  // namespace glideon
