/*
 * Gives an empty string, on which the caller prints no code.
 */
#include "app/terminal_qr.h"

namespace glideon {

std::string renderTerminalQrCode(std::string_view) {
    return {};
}

}  // namespace glideon
