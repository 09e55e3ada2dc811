#pragma once

#include <zbar.h>

#include <optional>
#include <string>

namespace glideon::testing {

// Decodes the QR code in a grayscale picture (one byte per pixel, row after row) with zbar, a
// decoder independent of the one that drew it.
inline std::optional<std::string> decodeQrGray(unsigned width, unsigned height,
                                               const std::string& pixels) {
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image frame(width, height, "Y800", pixels.data(), pixels.size());
    if (scanner.scan(frame) != 1) {
        return std::nullopt;
    }
    return frame.symbol_begin()->get_data();
}

}  // namespace glideon::testing
