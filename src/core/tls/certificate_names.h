#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glideon::tls {

// An IP range as a name constraint encodes it: the network's first address and its mask, in
// the same family.
struct PermittedRange {
    boost::asio::ip::address network;
    boost::asio::ip::address mask;
};

// The IP ranges that a certificate authority made now may vouch for: loopback, private,
// shared (RFC 6598: carrier-grade NAT and overlay VPNs such as Tailscale, never routed
// publicly) and link-local networks. An authority made earlier keeps the ranges it carries.
const std::vector<PermittedRange>& permittedRanges();

// Whether `address` lies in one of `ranges`.
bool isInRanges(const boost::asio::ip::address& address, const std::vector<PermittedRange>& ranges);

// The host name as the certificates carry it (lower case), or nothing when it is not a
// plain ASCII DNS name (letters, digits, hyphens, dot-separated labels): a name in another
// script is left out rather than mangled.
std::optional<std::string> certificateHostName(std::string_view hostName);

// The server certificate's IP addresses: those of `listed` that lie in one of `ranges` (the
// authority's), in the usual text form, with the loopback addresses, each once and sorted.
// `leftOut` receives the listed ones outside the ranges (a public address, or one the
// authority's older constraints do not cover).
std::vector<std::string> certificateAddresses(const std::vector<std::string>& listed,
                                              const std::vector<PermittedRange>& ranges,
                                              std::vector<std::string>* leftOut = nullptr);

}  // namespace glideon::tls
