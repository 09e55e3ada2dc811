#pragma once

#include <cstdint>
#include <string>

#include "core/connection/secure_url_choice.h"

namespace glideon {

// An immutable copy of the connection state, handed to front ends on other threads.
struct ConnectionSnapshot {
    std::string localIp;
    std::uint16_t port = 0;
    std::string connectionKey;
    std::string url;
    bool isRunning = false;
    int clientCount = 0;
    // Whether https serves, and the SHA-256 fingerprint of the local certificate authority
    // behind it (empty while it does not).
    bool secureServed = false;
    std::string caFingerprint;
    // The https URL of the same page, as `chooseSecureUrl` makes it for `localIp`: by the
    // address, or by the PC's .local name when the certificate cannot hold the address
    // (`secureDetour` says why); empty while https does not serve or when no URL of it could
    // be verified.
    std::string secureUrl;
    SecureUrlChoice::Detour secureDetour = SecureUrlChoice::Detour::none;
};

}  // namespace glideon
