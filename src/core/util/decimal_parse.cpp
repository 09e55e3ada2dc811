/*
 * Trims text and reads numbers from it, working on views of the caller's characters. The view from
 * trimWhitespace() is valid only as long as those characters are. parseDecimalInteger() does not
 * trim, so padded input must go through trimWhitespace() first.
 */
#include "core/util/decimal_parse.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace glideon {
namespace {

// Unlike std::isspace, this ignores the locale and accepts negative char values.
bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text for an error description: at most 40 bytes, control bytes shown as '?'.
std::string quoted(std::string_view text) {
    constexpr std::size_t shown = 40;
    std::string out = "\"";
    for (const char c : text.substr(0, shown)) {
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    }
    out += text.size() > shown ? "\"..." : "\"";
    return out;
}

}  // namespace

std::string_view trimWhitespace(std::string_view text) {
    while (!text.empty() && isWhitespace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isWhitespace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::int64_t parseDecimalInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Catches a lone sign as well as empty text, which also makes text.front() below valid.
    if (digits.empty()) {
        throw std::invalid_argument("not a decimal integer: " + quoted(text));
    }
    // Checked before from_chars, which would stop at the first stray character. Without its plus,
    // "+-5" would become "-5", which from_chars accepts; here the second sign fails as a
    // non-digit.
    for (const char c : digits) {
        if (!isDigit(c)) {
            throw std::invalid_argument("not a decimal integer: " + quoted(text));
        }
    }
    // from_chars takes a minus sign but no plus sign.
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range("decimal integer out of range: " + quoted(text));
    }
    if (error != std::errc() || end != number.data() + number.size()) {
        throw std::invalid_argument("not a decimal integer: " + quoted(text));
    }
    return value;
}

}  // namespace glideon
