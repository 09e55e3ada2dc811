#pragma once

#include <cstdint>
#include <string>

namespace glideon {

// An immutable copy of the connection state, handed to front ends on other threads.
struct ConnectionSnapshot {
    std::string localIp;
    std::uint16_t port = 0;
    std::string connectionKey;
    std::string url;
    bool isRunning = false;
    int clientCount = 0;
    // The https URL of the same page and the SHA-256 fingerprint of the local certificate
    // authority behind it; both empty while https is unavailable.
    std::string secureUrl;
    std::string caFingerprint;
};

}  // namespace glideon
