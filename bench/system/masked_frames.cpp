#include "system/masked_frames.h"

#include <array>
#include <cstdint>

namespace glideon::bench {

void appendMaskedTextFrame(std::string& out, std::string_view payload) {
    // Any key will do: the server only unmasks.
    constexpr std::array<std::uint8_t, 4> mask{0x37, 0xfa, 0x21, 0x3d};
    out.push_back(static_cast<char>(0x81));  // FIN, text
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

std::string mouseMoveMessage(int deltaX, int deltaY) {
    return R"({"type":"mouse_move","data":{"deltaX":)" + std::to_string(deltaX) + R"(,"deltaY":)" +
           std::to_string(deltaY) + "}}";
}

}  // namespace glideon::bench
