#pragma once

#include <optional>

#include "core/platform/network_interfaces.h"

struct sockaddr;

namespace glideon::platform {

// The listing's entry for one address of an interface, as the system hands it over, or
// nothing for the loopback and link-local addresses that the listing leaves out and for
// families other than IPv4 and IPv6.
std::optional<InterfaceAddress> describeInterfaceAddress(const sockaddr* address);

}  // namespace glideon::platform
