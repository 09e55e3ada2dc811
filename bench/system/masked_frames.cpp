#include "system/masked_frames.h"

#include "support/masked_frame.h"

namespace glideon::bench {

void appendMaskedTextFrame(std::string& out, std::string_view payload) {
    // Any key will do: the server only unmasks.
    testing::appendMaskedFrame(out, 0x1, payload, {0x37, 0xfa, 0x21, 0x3d});
}

std::string mouseMoveMessage(int deltaX, int deltaY) {
    return R"({"type":"mouse_move","data":{"deltaX":)" + std::to_string(deltaX) + R"(,"deltaY":)" +
           std::to_string(deltaY) + "}}";
}

}  // namespace glideon::bench
