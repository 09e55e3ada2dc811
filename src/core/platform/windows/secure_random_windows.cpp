// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>

#include "core/platform/secure_random.h"
#include "core/platform/windows/windows_error.h"

namespace glideon::platform {

// Fills the whole span or throws, in which case earlier chunks may already be written. An empty
// span makes no call. For 2.5 GiB the chunks are 1, 1 and 0.5 GiB.
void fillSecureRandom(std::span<std::uint8_t> bytes) {
    // BCryptGenRandom takes at most ULONG bytes per call.
    constexpr std::size_t chunk = 1u << 30;
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
        const auto count = static_cast<ULONG>(std::min(chunk, bytes.size() - offset));
        const NTSTATUS status =
            BCryptGenRandom(nullptr, bytes.data() + offset, count, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        // Negative NTSTATUS values are the warnings and errors.
        if (status < 0) {
            throw windowsError(status, "BCryptGenRandom");
        }
    }
}

}  // namespace glideon::platform
