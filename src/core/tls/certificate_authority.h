#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/tls/certificate_names.h"
#include "core/tls/openssl_handles.h"

namespace glideon::tls {

struct KeyAndCertificate {
    KeyPtr key;
    CertificatePtr certificate;
};

using CertificateClock = std::chrono::system_clock;

// How long the certificates last.
inline constexpr std::chrono::days authorityLifetime{3650};
// The most that browsers accept of a server certificate (Apple: 398 days).
inline constexpr std::chrono::days serverLifetime{397};

// A new ECDSA P-256 certificate authority "Glideon local CA (<host name>)", valid for ten
// years from `now`, whose name constraints permit only the IP ranges of `ranges` (by default
// the loopback, private, shared and link-local ones), names under .local and this PC's own host
// name (when it is plain ASCII): a copy of its key cannot impersonate any public site.
KeyAndCertificate makeCertificateAuthority(
    std::string_view hostName, CertificateClock::time_point now,
    const std::vector<PermittedRange>& ranges = permittedRanges());

// A new ECDSA P-256 server certificate signed by `authority` for `addresses` (IP addresses in
// the authority's permitted ranges) and, when it is plain ASCII, the host name and the host name
// under .local; for server authentication only, valid for at most 397 days and never past the
// authority's end.
KeyAndCertificate issueServerCertificate(const KeyAndCertificate& authority,
                                         const std::vector<std::string>& addresses,
                                         std::string_view hostName,
                                         CertificateClock::time_point now);

// The IP ranges that an authority's name constraints permit, as it carries them (one made by
// an earlier version may permit fewer than `permittedRanges()`). Throws when it carries no name
// constraints at all.
std::vector<PermittedRange> permittedRangesOf(X509* authority);

// The certificate's SHA-256 fingerprint as upper-case hexadecimal pairs joined by colons.
std::string sha256Fingerprint(X509* certificate);

// Whether `now` lies within the certificate's validity.
bool isCurrent(X509* certificate, CertificateClock::time_point now);

}  // namespace glideon::tls
