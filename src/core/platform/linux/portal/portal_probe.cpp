/*
 * Finds out whether the desktop portal can take keyboard and pointer input. It opens the session
 * bus, reads two properties with blocking calls and puts the verdict, with its reason, into the
 * probe. The connection is handed back only when the portal is usable.
 */
#include "core/platform/linux/portal/portal_probe.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <exception>
#include <string>
#include <string_view>

namespace glideon::platform {
namespace {

// How long the probe waits for the portal, which the bus may have to start first.
constexpr std::uint64_t probeTimeoutMicroseconds = 10'000'000;

// The portal's device types (keyboard 1, pointer 2).
constexpr std::uint32_t keyboardAndPointer = 3;

// A property of the RemoteDesktop interface, or why it cannot be read.
bool readProperty(sd_bus* bus, const char* name, std::uint32_t& value, std::string& why) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_get_property_trivial(
        bus, portalService, portalObject, remoteDesktopInterface, name, &error, 'u', &value);
    if (result >= 0) {
        return true;
    }
    // The name stays null when no D-Bus error was filled in; such a failure ends in the last
    // branch, which reports `result`.
    const std::string_view errorName = error.name != nullptr ? error.name : "";
    if (errorName == SD_BUS_ERROR_SERVICE_UNKNOWN || errorName == SD_BUS_ERROR_NAME_HAS_NO_OWNER) {
        why = "no desktop portal on the session bus";
    } else if (errorName == SD_BUS_ERROR_UNKNOWN_INTERFACE ||
               errorName == SD_BUS_ERROR_UNKNOWN_PROPERTY ||
               errorName == SD_BUS_ERROR_INVALID_ARGS || errorName == SD_BUS_ERROR_UNKNOWN_OBJECT) {
        why = "the desktop portal has no RemoteDesktop interface";
    } else {
        why = "the desktop portal did not answer (" + busErrorText(error, result) + ")";
    }
    // Freed only now, because errorName points into it and busErrorText reads it.
    sd_bus_error_free(&error);
    return false;
}

}  // namespace

PortalProbe probeRemoteDesktopPortal() {
    PortalProbe found;
    try {
        found.bus = openSessionBus();
    } catch (const std::exception& error) {
        found.probe = {false, error.what()};
        return found;
    }
    // The timeout belongs to the connection, not to a single call, so it covers both property
    // reads below.
    sd_bus_set_method_call_timeout(found.bus.get(), probeTimeoutMicroseconds);
    std::string why;
    std::uint32_t devices = 0;
    // The second read is skipped when the first fails, so `why` tells of the read that went wrong.
    if (!readProperty(found.bus.get(), "version", found.version, why) ||
        !readProperty(found.bus.get(), "AvailableDeviceTypes", devices, why)) {
        found.probe = {false, why};
        found.bus.reset();
        return found;
    }
    // Both bits must be there: a portal with types 1 gives 1 & 3 = 1 and is refused, one with
    // types 7 gives 3 and passes.
    if ((devices & keyboardAndPointer) != keyboardAndPointer) {
        found.probe = {false, "the desktop portal offers no keyboard and pointer"};
        found.bus.reset();
        return found;
    }
    found.probe = {true, "version " + std::to_string(found.version)};
    return found;
}

}  // namespace glideon::platform
