/*
 * Draws a QR code as lines of text, taking the module rows in pairs so that one character covers
 * an upper and a lower module.
 */
#include "app/terminal_qr.h"

#include "qr/connection_qr_code.h"

namespace glideon {

std::string renderTerminalQrCode(std::string_view text) {
    const auto code = encodeConnectionQrCode(text);
    constexpr int quietZone = 2;
    const int size = code.getSize();
    // Coordinates outside the code count as light, which gives the quiet zone and fills the last
    // pair: with size 21, y runs from -2 to 22 and makes 13 lines.
    const auto dark = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < size && y < size && code.getModule(x, y);
    };
    // Black on white: "▀" paints the upper module, "▄" the lower one.
    constexpr std::string_view colours = "\x1b[30;47m";
    constexpr std::string_view reset = "\x1b[0m";
    std::string out;
    for (int y = -quietZone; y < size + quietZone; y += 2) {
        out += colours;
        for (int x = -quietZone; x < size + quietZone; ++x) {
            const bool upper = dark(x, y);
            const bool lower = dark(x, y + 1);
            out += upper && lower ? "\u2588" : upper ? "\u2580" : lower ? "\u2584" : " ";
        }
        out += reset;
        out += '\n';
    }
    return out;
}

}  // namespace glideon
