/*
 * Turns a raw socket address into an entry for the interface listing, or into nothing when the
 * address is null, loopback, link-local or of another family.
 */
#include "core/platform/interface_address.h"

#include <boost/asio/ip/tcp.hpp>
#include <cstring>

namespace glideon::platform {
namespace {

boost::asio::ip::address toAddress(const sockaddr* address, std::size_t size) {
    boost::asio::ip::tcp::endpoint endpoint;
    // The bytes include the family, which decides whether address() yields IPv4 or IPv6; size must
    // therefore match the family the caller has checked.
    std::memcpy(endpoint.data(), address, size);
    return endpoint.address();
}

}  // namespace

std::optional<InterfaceAddress> describeInterfaceAddress(const sockaddr* address) {
    if (address == nullptr) {
        return std::nullopt;
    }
    if (address->sa_family == AF_INET) {
        const auto v4 = toAddress(address, sizeof(sockaddr_in)).to_v4();
        const bool linkLocal = (v4.to_uint() >> 16) == 0xA9FE;  // 169.254.0.0/16
        if (v4.is_loopback() || linkLocal) {
            return std::nullopt;
        }
        return InterfaceAddress{true, v4.to_string(), false};
    }
    if (address->sa_family == AF_INET6) {
        auto v6 = toAddress(address, sizeof(sockaddr_in6)).to_v6();
        if (v6.is_loopback() || v6.is_link_local()) {
            return std::nullopt;
        }
        // Only link-local addresses need their scope; the listing shows the plain form.
        v6.scope_id(0);
        return InterfaceAddress{false, v6.to_string(), false};
    }
    return std::nullopt;
}

}  // namespace glideon::platform
