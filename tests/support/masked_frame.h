#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace glideon::testing {

// Appends `payload` to `out` as one final WebSocket frame of kind `opcode` as a client must
// send it: masked with `mask`, for tests that write raw frames past what a client library
// allows or faster than it would.
inline void appendMaskedFrame(std::string& out, std::uint8_t opcode, std::string_view payload,
                              const std::array<std::uint8_t, 4>& mask) {
    out.push_back(static_cast<char>(0x80 | opcode));  // FIN
    const std::size_t size = payload.size();
    if (size < 126) {
        out.push_back(static_cast<char>(0x80 | size));
    } else if (size <= 0xffff) {
        out.push_back(static_cast<char>(0x80 | 126));
        out.push_back(static_cast<char>(size >> 8));
        out.push_back(static_cast<char>(size & 0xff));
    } else {
        out.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            out.push_back(static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xff));
        }
    }
    for (const auto byte : mask) {
        out.push_back(static_cast<char>(byte));
    }
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ mask[i % 4]));
    }
}

}  // namespace glideon::testing
