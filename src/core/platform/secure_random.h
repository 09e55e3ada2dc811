#pragma once

#include <cstdint>
#include <span>

namespace glideon::platform {

// Fills `bytes` from the operating system's cryptographically secure random source.
// Throws std::system_error if the source cannot be read.
void fillSecureRandom(std::span<std::uint8_t> bytes);

}  // namespace glideon::platform
