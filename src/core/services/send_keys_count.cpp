#include "core/services/send_keys_count.h"

#include <limits>

namespace glideon {
namespace {

constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > saturated - a ? saturated : a + b;
}

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The white space of .NET's char.IsWhiteSpace, which ends a name in braces and comes before
// its repeat count: ASCII's, and U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000 in UTF-8. Returns its length in bytes, or 0.
std::size_t whiteSpaceAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0U;
    };
    const unsigned first = byte(0);
    if (first == ' ' || (first >= '\t' && first <= '\r')) {
        return 1;
    }
    if (first == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) {
        return 2;
    }
    if (first == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) {
        return 3;  // U+1680
    }
    if (first == 0xE2 && byte(1) == 0x80) {
        const unsigned third = byte(2);
        if ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF) {
            return 3;  // U+2000 to U+200A, U+2028, U+2029, U+202F
        }
    }
    if (first == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) {
        return 3;  // U+205F
    }
    if (first == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) {
        return 3;  // U+3000
    }
    return 0;
}

bool digitAt(std::string_view text, std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

}  // namespace

std::uint64_t sendKeysPressCount(std::string_view keys) {
    const std::size_t size = keys.size();
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (i < size) {
        const char c = keys[i];
        if (c == '+' || c == '^' || c == '%' || c == '(' || c == ')' || continuationByte(c)) {
            ++i;
            continue;
        }
        if (c != '{') {
            count = saturatingAdd(count, 1);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // "{}}" and "{} 3}" name the closing brace itself.
        if (j + 1 < size && keys[j] == '}' && keys.find('}', j + 1) != std::string_view::npos) {
            ++j;
        }
        while (j < size && keys[j] != '}' && whiteSpaceAt(keys, j) == 0) {
            ++j;
        }
        std::uint64_t repeat = 1;
        if (j < size && keys[j] != '}') {
            while (const std::size_t space = whiteSpaceAt(keys, j)) {
                j += space;
            }
            if (digitAt(keys, j)) {
                repeat = 0;
                for (; digitAt(keys, j); ++j) {
                    const unsigned digit = static_cast<unsigned>(keys[j] - '0');
                    repeat = repeat > (saturated - digit) / 10 ? saturated : repeat * 10 + digit;
                }
            }
        }
        if (j >= size || keys[j] != '}') {
            break;  // SendKeys rejects the rest, and with it the whole string
        }
        count = saturatingAdd(count, repeat);
        i = j + 1;
    }
    return count;
}

}  // namespace glideon
