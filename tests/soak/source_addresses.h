#pragma once

#include <string>

namespace glideon::soak {

// Each kind of client comes from its own part of 127.0.0.0/8 (all of it is loopback on
// Linux), so that the server's per-peer caps see many peers, as on a busy network.
enum class SourceBlock { Streamers = 1, Churn = 2, Idle = 3, SlowReaders = 4, Oversized = 5 };

// The address of client `index` of a kind, cycling through `peers` addresses: 127.B.x.y.
inline std::string sourceAddress(SourceBlock block, int index, int peers = 250 * 250) {
    const int peer = index % peers;
    return "127." + std::to_string(static_cast<int>(block)) + "." + std::to_string(peer / 250) +
           "." + std::to_string(peer % 250 + 1);
}

}  // namespace glideon::soak
