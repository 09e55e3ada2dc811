#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>

#include "core/platform/network_interfaces.h"

namespace glideon::platform {
namespace {

struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

std::optional<InterfaceAddress> describe(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
        const std::uint32_t value = ntohl(ipv4->sin_addr.s_addr);
        const bool loopback = (value >> 24) == 127;
        const bool linkLocal = (value >> 16) == 0xA9FE;  // 169.254.0.0/16
        if (loopback || linkLocal || !inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text)) {
            return std::nullopt;
        }
        return InterfaceAddress{true, text, false};
    }
    if (address->sa_family == AF_INET6) {
        const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&ipv6->sin6_addr) || IN6_IS_ADDR_LINKLOCAL(&ipv6->sin6_addr) ||
            !inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text)) {
            return std::nullopt;
        }
        return InterfaceAddress{false, text, false};
    }
    return std::nullopt;
}

}  // namespace

std::vector<NetworkInterface> listNetworkInterfaces() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        throw std::system_error(errno, std::generic_category(), "getifaddrs");
    }
    const std::unique_ptr<ifaddrs, IfAddrsDeleter> list(raw);

    // getifaddrs yields one entry per address (link-layer entries first, in interface index
    // order); gather them under their interface in the order each interface first appears.
    std::vector<NetworkInterface> interfaces;
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) {
            continue;
        }
        auto existing = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& item) {
            return item.name == entry->ifa_name;
        });
        if (existing == interfaces.end()) {
            interfaces.push_back({entry->ifa_name, {}});
            existing = std::prev(interfaces.end());
        }
        if (entry->ifa_addr != nullptr) {
            if (const auto address = describe(entry->ifa_addr)) {
                existing->addresses.push_back(*address);
            }
        }
    }
    std::erase_if(interfaces, [](const auto& item) { return item.addresses.empty(); });
    return interfaces;
}

}  // namespace glideon::platform
