/*
 * Fills the caller's buffer with bytes from the kernel's getrandom, looping because one call may
 * return fewer bytes than asked or be interrupted by a signal; other errors throw.
 */
#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "core/platform/secure_random.h"

namespace glideon::platform {

void fillSecureRandom(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
}

}  // namespace glideon::platform
