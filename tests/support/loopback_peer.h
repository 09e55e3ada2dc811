#pragma once

#include <cstddef>
#include <string>

namespace glideon::testing {

// The address of peer number `peer` (from 0) of `block` in 127.0.0.0/8: 127.block.x.y, with y
// from 1 to 250. All of 127.0.0.0/8 is loopback on Linux, so that one machine can play many
// peers, as on a busy network.
inline std::string loopbackPeerAddress(int block, std::size_t peer) {
    return "127." + std::to_string(block) + "." + std::to_string(peer / 250) + "." +
           std::to_string(peer % 250 + 1);
}

}  // namespace glideon::testing
