#pragma once

#include <cstddef>
#include <string>

#include "support/loopback_peer.h"

namespace glideon::soak {

// Each kind of client comes from its own part of 127.0.0.0/8, so that the server's per-peer
// caps see many peers.
enum class SourceBlock { Streamers = 1, Churn = 2, Idle = 3, SlowReaders = 4, Oversized = 5 };

// The address of client `index` of a kind, cycling through `peers` addresses: 127.B.x.y.
inline std::string sourceAddress(SourceBlock block, int index, int peers = 250 * 250) {
    return testing::loopbackPeerAddress(static_cast<int>(block),
                                        static_cast<std::size_t>(index % peers));
}

}  // namespace glideon::soak
