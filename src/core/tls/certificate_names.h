#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glideon::tls {

// The IP ranges that the local certificate authority may vouch for, as its name constraints
// permit them: loopback, private and link-local networks.
struct PermittedRange {
    std::string_view address;  // the network's first address
    std::string_view mask;     // in address form, as the constraint encodes it
};
const std::vector<PermittedRange>& permittedRanges();

// The host name as the certificates carry it (lower case), or nothing when it is not a
// plain ASCII DNS name (letters, digits, hyphens, dot-separated labels): a name in another
// script is left out rather than mangled.
std::optional<std::string> certificateHostName(std::string_view hostName);

// The server certificate's IP addresses: those of `listed` that lie in a permitted range,
// in the usual text form, with the loopback addresses, each once and sorted. `leftOut`
// receives the listed ones outside the ranges (a public or carrier-grade NAT address).
std::vector<std::string> certificateAddresses(const std::vector<std::string>& listed,
                                              std::vector<std::string>* leftOut = nullptr);

}  // namespace glideon::tls
