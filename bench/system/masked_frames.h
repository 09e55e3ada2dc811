#pragma once

#include <string>
#include <string_view>

namespace glideon::bench {

// Appends `payload` to `out` as one text frame as a client must send it (final, masked), so
// that a benchmark client can encode its frames in advance and write many at a time.
void appendMaskedTextFrame(std::string& out, std::string_view payload);

// A "mouse_move" control message moving the pointer by (deltaX, deltaY).
std::string mouseMoveMessage(int deltaX, int deltaY);

}  // namespace glideon::bench
