// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <memory>

#include "core/platform/interface_address.h"
#include "core/platform/network_interfaces.h"
#include "core/platform/wide_text.h"
#include "core/platform/windows/windows_error.h"

namespace glideon::platform {

// Takes a snapshot of the adapters and keeps those with at least one address that
// describeInterfaceAddress accepts. Having no adapter data gives an empty list; other failures
// throw.
std::vector<NetworkInterface> listNetworkInterfaces() {
    constexpr ULONG flags =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list can grow between the size query and the call: retry a few times.
    ULONG size = 16 * 1024;
    std::unique_ptr<unsigned char[]> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    // A call that overflows writes the size it needs into `size`, so the next round allocates that
    // much. After four overflows the status is still an error and the code below throws.
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer = std::make_unique<unsigned char[]>(size);
        status = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
    if (status == ERROR_NO_DATA) {
        return {};
    }
    if (status != NO_ERROR) {
        throw windowsError(status, "GetAdaptersAddresses");
    }

    std::vector<NetworkInterface> interfaces;
    // The adapters form a linked list inside `buffer`, names and socket addresses included, so the
    // buffer must outlive this loop.
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get());
         adapter != nullptr; adapter = adapter->Next) {
        NetworkInterface item;
        // Friendly names are what users see: "Wi-Fi", "vEthernet (Default Switch)".
        item.name = adapter->FriendlyName != nullptr ? wideToUtf8(adapter->FriendlyName) : "";
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            if (const auto address = describeInterfaceAddress(unicast->Address.lpSockaddr)) {
                item.addresses.push_back(*address);
            }
        }
        // An adapter whose addresses were all skipped, or that has none, is left out, so callers
        // never get an entry with an empty address list.
        if (!item.addresses.empty()) {
            interfaces.push_back(std::move(item));
        }
    }
    return interfaces;
}

}  // namespace glideon::platform
