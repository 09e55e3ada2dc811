/*
 * Picks the one address for the connection URL out of the listed network interfaces. Two passes go
 * over the list in its order: the first stops at an address with a preferred first component, and
 * the second runs only when the first finds none. Both leave out interfaces by name, so the names
 * that the system reports matter as much as the addresses.
 */
#include "core/connection/address_selection.h"

#include <array>
#include <optional>
#include <string_view>

#include "core/log/debug_log.h"
#include "core/util/ascii.h"

namespace glideon {
namespace {

// Compared whole and with case, unlike the keywords below, so "lo" does not rule out a name such
// as "wlo1".
constexpr std::array<std::string_view, 2> alwaysSkipped{"lo", "Loopback Pseudo-Interface 1"};

// Found anywhere in a name, in either case: "docker0" matches "Docker". A short keyword therefore
// reaches far.
constexpr std::array<std::string_view, 16> virtualKeywords{
    "VPN",     "Virtual",   "VMware",  "VirtualBox", "Hyper-V",   "Docker",  "vEthernet",
    "TAP",     "PPP",       "Hamachi", "SoftEther",  "WireGuard", "OpenVPN", "Cisco AnyConnect",
    "NordVPN", "ExpressVPN"};

constexpr std::array<std::string_view, 3> preferredFirstComponents{"192", "10", "172"};

bool isAlwaysSkipped(const std::string& name) {
    for (const auto skipped : alwaysSkipped) {
        if (name == skipped) {
            return true;
        }
    }
    return false;
}

bool isVirtual(const std::string& name) {
    const std::string lowerName = toLowerAscii(name);
    for (const auto keyword : virtualKeywords) {
        if (lowerName.find(toLowerAscii(keyword)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool isUsableIpv4(const platform::InterfaceAddress& address) {
    return address.isIpv4 && !address.isLoopback;
}

bool isPreferred(const std::string& address) {
    const auto dot = address.find('.');
    // The whole component is compared, so "10" matches and "100" does not. Without a dot, the
    // entire text is the first component.
    const std::string_view first = std::string_view(address).substr(0, dot);
    for (const auto preferred : preferredFirstComponents) {
        if (first == preferred) {
            // "172" alone is not enough: the address must have a second component.
            return preferred != "172" || dot != std::string::npos;
        }
    }
    return false;
}

std::optional<std::string> preferredAddress(
    const std::vector<platform::NetworkInterface>& interfaces, const LogSink& log) {
    for (const auto& item : interfaces) {
        if (isAlwaysSkipped(item.name)) {
            continue;
        }
        if (isVirtual(item.name)) {
            // Only this pass logs the skip; the fallback pass leaves the same interfaces out
            // silently.
            log("Skipping virtual interface: " + item.name);
            continue;
        }
        for (const auto& address : item.addresses) {
            if (isUsableIpv4(address) && isPreferred(address.text)) {
                log("Selected real local IP: " + address.text + " (Interface: " + item.name + ")");
                return address.text;
            }
        }
    }
    return std::nullopt;
}

std::string fallbackAddress(const std::vector<platform::NetworkInterface>& interfaces,
                            const LogSink& log) {
    // Stays the answer when no interface has a usable address, so the result is never empty.
    std::string candidate = "127.0.0.1";
    for (const auto& item : interfaces) {
        if (isAlwaysSkipped(item.name) || isVirtual(item.name)) {
            continue;
        }
        for (const auto& address : item.addresses) {
            if (isUsableIpv4(address)) {
                candidate = address.text;
                log("Fallback to real IP: " + address.text + " (Interface: " + item.name + ")");
                // Leaves only the inner loop: a later interface still replaces the candidate, and
                // each replacement is logged.
                break;
            }
        }
    }
    return candidate;
}

}  // namespace

std::string chooseLocalIp(const std::vector<platform::NetworkInterface>& interfaces,
                          const LogSink& log) {
    if (auto preferred = preferredAddress(interfaces, log)) {
        return *preferred;
    }
    const std::string chosen = fallbackAddress(interfaces, log);
    log("Final real local IP: " + chosen);
    return chosen;
}

}  // namespace glideon
