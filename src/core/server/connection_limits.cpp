#include "core/server/connection_limits.h"

#include <utility>

namespace glideon {

ConnectionSlot::ConnectionSlot(std::shared_ptr<ConnectionLimits> limits, std::uint64_t id,
                               boost::asio::ip::address peer)
    : limits_(std::move(limits)), id_(id), peer_(std::move(peer)) {}

ConnectionSlot::ConnectionSlot(ConnectionSlot&& other) noexcept
    : limits_(std::move(other.limits_)), id_(other.id_), peer_(other.peer_) {}

ConnectionSlot::~ConnectionSlot() {
    if (limits_) {
        limits_->release(id_);
    }
}

void ConnectionSlot::setEviction(std::function<void()> evict) {
    if (limits_) {
        if (auto* socket = limits_->find(id_)) {
            socket->evict = std::move(evict);
        }
    }
}

void ConnectionSlot::keyShown() {
    if (limits_) {
        if (auto* socket = limits_->find(id_)) {
            socket->keyShown = true;
        }
    }
}

void ConnectionSlot::authenticate() {
    if (limits_) {
        limits_->authenticate(id_);
    }
}

std::optional<ConnectionSlot> ConnectionLimits::admit(const boost::asio::ip::address& peer) {
    const auto found = peers_.find(peer);
    const Counts current = found == peers_.end() ? Counts{} : found->second;
    if (total_ >= caps_.total || current.open >= caps_.perPeer ||
        current.unauthenticated >= caps_.unauthenticatedPerPeer) {
        return std::nullopt;
    }
    if (unauthenticated_ >= caps_.unauthenticated && !evictOldest()) {
        return std::nullopt;
    }
    auto& counts = peers_[peer];
    ++counts.open;
    ++counts.unauthenticated;
    ++total_;
    ++unauthenticated_;
    const auto id = nextId_++;
    sockets_[id].peer = peer;
    return ConnectionSlot(shared_from_this(), id, peer);
}

bool ConnectionLimits::evictOldest() {
    for (auto& [id, socket] : sockets_) {
        if (!socket.authenticated && !socket.keyShown && socket.evict) {
            // Out of the counts at once: the socket's owner lets go of its slot only later,
            // when its cancelled operation has finished.
            const auto victim = id;
            auto evict = std::move(socket.evict);
            release(victim);
            evict();
            return true;
        }
    }
    return false;
}

ConnectionLimits::Socket* ConnectionLimits::find(std::uint64_t id) {
    const auto found = sockets_.find(id);
    return found == sockets_.end() ? nullptr : &found->second;
}

void ConnectionLimits::authenticate(std::uint64_t id) {
    auto* socket = find(id);
    if (socket == nullptr || socket->authenticated) {
        return;
    }
    socket->authenticated = true;
    socket->evict = nullptr;
    --peers_[socket->peer].unauthenticated;
    --unauthenticated_;
}

void ConnectionLimits::release(std::uint64_t id) {
    const auto socket = sockets_.find(id);
    if (socket == sockets_.end()) {
        return;  // evicted: already out of the counts
    }
    const auto counts = peers_.find(socket->second.peer);
    --counts->second.open;
    --total_;
    if (!socket->second.authenticated) {
        --counts->second.unauthenticated;
        --unauthenticated_;
    }
    if (counts->second.open == 0) {
        peers_.erase(counts);
    }
    sockets_.erase(socket);
}

}  // namespace glideon
