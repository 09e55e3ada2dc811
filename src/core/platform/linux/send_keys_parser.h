#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace glideon::platform {

// The modifiers a SendKeys string holds around a key, as bits of a set.
inline constexpr unsigned modifierShift = 1U << 0;
inline constexpr unsigned modifierControl = 1U << 1;
inline constexpr unsigned modifierAlt = 1U << 2;

// One key of a SendKeys string as X keysyms: the key, the modifiers held around it (a set of
// the bits above) and how many times it is pressed.
struct SendKeysStroke {
    unsigned long keysym = 0;
    unsigned modifiers = 0;
    std::uint32_t repeat = 1;

    bool operator==(const SendKeysStroke&) const = default;
};

// A string that breaks the SendKeys notation, with the reason.
class SendKeysError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// Reads a UTF-8 string in the key notation of .NET's System.Windows.Forms.SendKeys: each
// character stands for its key ("~" and a line feed for Enter, a tab for Tab); "+", "^" and
// "%" hold Shift, Ctrl and Alt for the next key or a parenthesised group; braces hold a key
// name ("{ENTER}", case-insensitive), an escaped character ("{+}", "{{}", "{}}") and an
// optional repeat count ("{BACKSPACE 3}"). Throws SendKeysError for a string SendKeys
// rejects (an unknown name in braces, an unbalanced brace or parenthesis, a modifier given
// twice for one key) and for text that is not UTF-8 or holds a control character without a
// key, so that nothing of it is typed.
std::vector<SendKeysStroke> parseSendKeys(std::string_view keys);

// The keysym that types `character`: Latin-1 directly, a line feed as Return, everything
// else above U+00FF as its Unicode keysym. Throws SendKeysError for a control character
// without a key.
unsigned long keysymForCharacter(char32_t character);

}  // namespace glideon::platform
