#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/tls/server_certificates.h"

namespace glideon {

// The https URL of the page for a phone that reaches this PC at `host`, when https serves.
struct SecureUrlChoice {
    // Why the URL does not use `host` itself.
    enum class Detour {
        none,                  // the certificate holds it
        addressOutsideRanges,  // an address outside the local ranges the CA may vouch for
        nameNotCertified,      // a name the certificate does not carry
    };

    // https://<host or the host name under .local>:<port>/web?key=<key>; empty when the
    // certificate holds neither (no https URL could be verified).
    std::string url;
    Detour detour = Detour::none;
    // The host of `url` when it differs from `host` (the certified "<host name>.local").
    std::string detourName;
};

// The https URL to offer for `host` (an IP address, IPv6 without brackets, or a DNS name):
// the host itself when the server certificate holds it; otherwise the PC's host name under
// .local when that name is one plain DNS label (the certificate then carries it, and mDNS
// answers for it); otherwise none.
SecureUrlChoice chooseSecureUrl(std::string_view host, std::uint16_t port, std::string_view key,
                                const CertifiedNames& names);

// One line for the debug log and the headless output on a choice that does not use `host`
// ("Secure connection (https) ... on 192.0.2.2: ..."), or empty when it does.
std::string secureUrlDetourLine(std::string_view host, const SecureUrlChoice& choice);

}  // namespace glideon
