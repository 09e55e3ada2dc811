/*
 * Asks the system for this machine's host name; a failed call gives an empty string.
 */
#include <unistd.h>

#include <array>
#include <climits>

#include "core/platform/host_name.h"

namespace glideon::platform {

std::string hostName() {
    std::array<char, HOST_NAME_MAX + 1> name{};
    // The last zero byte is withheld from the call, so even a truncated name stays terminated.
    if (gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

}  // namespace glideon::platform
