/*
 * Turns the flat list from getifaddrs into one entry per interface name, holding the addresses
 * that describeInterfaceAddress gives a description for. Interfaces left without an address are
 * not returned, and a failure of getifaddrs is thrown as std::system_error.
 */
#include <ifaddrs.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "core/platform/interface_address.h"
#include "core/platform/network_interfaces.h"

namespace glideon::platform {
namespace {

struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

}  // namespace

std::vector<NetworkInterface> listNetworkInterfaces() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        throw std::system_error(errno, std::generic_category(), "getifaddrs");
    }
    // Owned from here on, so the list is freed on every way out, a throw while the vector grows
    // included.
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
        if (const auto address = describeInterfaceAddress(entry->ifa_addr)) {
            existing->addresses.push_back(*address);
        }
    }
    // An interface is added at its first entry, whatever address that holds, which fixes its place
    // in the order; one that gained no address goes only now.
    std::erase_if(interfaces, [](const auto& item) { return item.addresses.empty(); });
    return interfaces;
}

}  // namespace glideon::platform
