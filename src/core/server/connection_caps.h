#pragma once

#include <cstddef>

namespace glideon {

// How many sockets the server keeps open at once.
struct ConnectionCaps {
    // Every open socket: HTTP sessions, handshakes in progress and listed clients.
    std::size_t total = 256;
    std::size_t perPeer = 32;
    // Of those, the ones that have not proven the key yet: HTTP sessions and handshakes.
    std::size_t unauthenticated = 128;
    std::size_t unauthenticatedPerPeer = 16;
};

}  // namespace glideon
