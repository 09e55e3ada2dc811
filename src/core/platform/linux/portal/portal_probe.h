#pragma once

#include <cstdint>

#include "core/platform/linux/dbus/bus_connection.h"
#include "core/platform/linux/input_back_end_choice.h"

namespace glideon::platform {

inline constexpr const char* portalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* portalObject = "/org/freedesktop/portal/desktop";
inline constexpr const char* remoteDesktopInterface = "org.freedesktop.portal.RemoteDesktop";

// What the RemoteDesktop portal on the session bus offers.
struct PortalProbe {
    BackEndProbe probe;
    std::uint32_t version = 0;
    // The connection the probe used, for the session to go on with.
    UniqueBus bus;
};

// Asks the session bus for the desktop portal's RemoteDesktop interface (starting the portal
// where the bus starts it on demand): available when it is there and offers a keyboard and a
// pointer. A portal service without the interface, as on wlroots desktops, counts as missing.
PortalProbe probeRemoteDesktopPortal();

}  // namespace glideon::platform
