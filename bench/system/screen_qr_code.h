#pragma once

#include <optional>
#include <string>

namespace glideon::bench {

// The text of the first QR code on the screen of X display `display`, decoded with zbar from
// the root window's pixels; nothing when none can be read.
std::optional<std::string> readScreenQrCode(const std::string& display);

}  // namespace glideon::bench
