/*
 * Builds SendKeys strings from literal text, which is escaped byte by byte, and from key names,
 * which are looked up in a small table. The two functions are independent and share no state.
 */
#include "core/services/send_keys_text.h"

#include <array>
#include <utility>

namespace glideon {

std::string escapeSendKeysText(std::string_view text) {
    std::string escaped;
    // A lower bound: an escaped character takes three bytes.
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '{':
            case '}':
            case '^':
            case '%':
            case '+':
            case '~':
            case '(':
            case ')':
            case '[':
            case ']':
                escaped += '{';
                escaped += c;
                escaped += '}';
                break;
            // Bytes of multi-byte UTF-8 characters land here, since the cases are all ASCII.
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string sendKeysForKeyName(const std::string& key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> table{{
        {"ArrowUp", "{UP}"},
        {"ArrowDown", "{DOWN}"},
        {"ArrowLeft", "{LEFT}"},
        {"ArrowRight", "{RIGHT}"},
        {"Enter", "{ENTER}"},
        {"Backspace", "{BACKSPACE}"},
    }};
    for (const auto& [name, keys] : table) {
        if (key == name) {
            return std::string(keys);
        }
    }
    // Not escaped, so "{F5}" keeps its meaning.
    return key;
}

}  // namespace glideon
