#pragma once

#include <string>
#include <vector>

#include "core/log/debug_log.h"
#include "core/platform/network_interfaces.h"

namespace glideon {

// Chooses the address for the connection URL, logging each decision to `log`: first the first
// IPv4 address on a real interface whose first component is 192, 10 or 172; failing that, the
// first IPv4 address of the last real interface that has one; failing that, 127.0.0.1.
std::string chooseLocalIp(const std::vector<platform::NetworkInterface>& interfaces,
                          const LogSink& log = debugLog);

}  // namespace glideon
