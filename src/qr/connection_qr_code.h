#pragma once

#include <qrcodegen/qrcodegen.hpp>
#include <string_view>

namespace glideon {

// The QR code of a connection URL: the smallest version that holds it, error-correction
// level L, the level not raised even where the version would have room for a higher one.
qrcodegen::QrCode encodeConnectionQrCode(std::string_view text);

}  // namespace glideon
