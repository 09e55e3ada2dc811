/*
 * Makes text fit for a single log line in one pass from left to right. ASCII bytes are handled one
 * at a time, while a higher byte is first measured as a UTF-8 sequence and then copied whole,
 * escaped as a C1 control or escaped as a stray byte.
 */
#include "core/log/escape_control_characters.h"

#include <cstdint>

namespace glideon {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendHexByte(std::string& out, std::string_view prefix, std::uint8_t byte) {
    out += prefix;
    // The high four bits come first: 0x1B gives "1b".
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0F];
}

// Length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text) {
    // Reads index 0 unchecked, so `text` must not be empty.
    const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The lead byte narrows the range of the second: E0 below A0 would be overlong, and ED
        // above 9F would be a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Likewise F0 below 90 is overlong, and F4 above 8F lies beyond U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so a sequence cut off at the end is rejected before its second
    // byte is read.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t index = 2; index < length; ++index) {
        if (byte(index) < 0x80 || byte(index) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string escapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[index]);
        if (byte < 0x80) {
            if (byte == '\n') {
                out += "\\n";
            } else if (byte == '\r') {
                out += "\\r";
            } else if (byte == '\t') {
                out += "\\t";
            } else if (byte < 0x20 || byte == 0x7F) {
                appendHexByte(out, "\\x", byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++index;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text.substr(index));
        if (length == 0) {
            appendHexByte(out, "\\x", byte);
            // Skips one byte only, so valid text right after a broken lead survives: E2 followed
            // by "a" becomes \xe2a.
            ++index;
            continue;
        }
        const auto second = static_cast<std::uint8_t>(text[index + 1]);
        if (byte == 0xC2 && second <= 0x9F) {
            appendHexByte(out, "\\u00", second);  // C1 control, U+0080 to U+009F
        } else {
            out.append(text.substr(index, length));
        }
        index += length;
    }
    return out;
}

}  // namespace glideon
