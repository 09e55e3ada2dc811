/*
 * Turns text into a QR code by way of qrcodegen's segments, with the mask left to the library
 * (-1).
 */
#include "qr/connection_qr_code.h"

#include <string>

namespace glideon {

qrcodegen::QrCode encodeConnectionQrCode(std::string_view text) {
    // The std::string copy supplies the terminating null that a string_view need not have.
    const auto segments = qrcodegen::QrSegment::makeSegments(std::string(text).c_str());
    return qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::LOW,
                                             qrcodegen::QrCode::MIN_VERSION,
                                             qrcodegen::QrCode::MAX_VERSION, -1, false);
}

}  // namespace glideon
