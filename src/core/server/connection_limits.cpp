#include "core/server/connection_limits.h"

#include <utility>

namespace glideon {

ConnectionSlot::ConnectionSlot(std::shared_ptr<ConnectionLimits> limits,
                               boost::asio::ip::address peer)
    : limits_(std::move(limits)), peer_(std::move(peer)) {}

ConnectionSlot::ConnectionSlot(ConnectionSlot&& other) noexcept
    : limits_(std::move(other.limits_)), peer_(other.peer_), authenticated_(other.authenticated_) {}

ConnectionSlot::~ConnectionSlot() {
    if (limits_) {
        limits_->release(peer_, authenticated_);
    }
}

void ConnectionSlot::authenticate() {
    if (limits_ && !authenticated_) {
        authenticated_ = true;
        limits_->authenticate(peer_);
    }
}

std::optional<ConnectionSlot> ConnectionLimits::admit(const boost::asio::ip::address& peer) {
    const auto found = peers_.find(peer);
    const Counts current = found == peers_.end() ? Counts{} : found->second;
    if (total_ >= caps_.total || unauthenticated_ >= caps_.unauthenticated ||
        current.open >= caps_.perPeer || current.unauthenticated >= caps_.unauthenticatedPerPeer) {
        return std::nullopt;
    }
    auto& counts = peers_[peer];
    ++counts.open;
    ++counts.unauthenticated;
    ++total_;
    ++unauthenticated_;
    return ConnectionSlot(shared_from_this(), peer);
}

void ConnectionLimits::authenticate(const boost::asio::ip::address& peer) {
    --peers_[peer].unauthenticated;
    --unauthenticated_;
}

void ConnectionLimits::release(const boost::asio::ip::address& peer, bool authenticated) {
    const auto found = peers_.find(peer);
    if (found == peers_.end()) {
        return;
    }
    --found->second.open;
    --total_;
    if (!authenticated) {
        --found->second.unauthenticated;
        --unauthenticated_;
    }
    if (found->second.open == 0) {
        peers_.erase(found);
    }
}

}  // namespace glideon
