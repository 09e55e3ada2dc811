#pragma once

#include <string>
#include <vector>

namespace glideon::platform {

struct InterfaceAddress {
    bool isIpv4 = false;
    std::string text;  // dotted decimal, or the usual IPv6 form
    bool isLoopback = false;
};

struct NetworkInterface {
    std::string name;
    std::vector<InterfaceAddress> addresses;
};

// The machine's interfaces and their addresses in the order the operating system reports
// them. Loopback and link-local addresses are left out, and so is an interface that has no
// other address. Throws std::system_error when the system cannot list them.
std::vector<NetworkInterface> listNetworkInterfaces();

}  // namespace glideon::platform
