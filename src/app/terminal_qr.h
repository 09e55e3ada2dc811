#pragma once

#include <string>
#include <string_view>

namespace glideon {

// Draws a QR code of `text` (level L, smallest version) with half-block characters, two
// modules per character cell, dark on a forced light ground so it scans on dark terminals.
// Empty where the build has no QR encoder (the Windows console build).
std::string renderTerminalQrCode(std::string_view text);

}  // namespace glideon
