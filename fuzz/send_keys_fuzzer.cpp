// The reader of the SendKeys notation that the X11 typist runs on every key request, and the
// escaping that makes the phone's text type itself.
//
// Properties, for any bytes S: reading S either refuses it with SendKeysError (nothing else
// escapes) or gives at most one stroke per byte, each with a repeat count from 1 to 2^31 - 1
// (SendKeys' own limit) and only Shift, Ctrl and Alt as modifiers, so the keys typed are
// finite and bounded by a function of S's length. For S as text from the phone, escaped: the
// reading refuses it exactly when S is not UTF-8 or holds a control character that has no key,
// and otherwise types each character once, by itself, with no modifier.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "core/platform/linux/send_keys_parser.h"
#include "core/platform/linux/x11_keyboard.h"
#include "core/services/send_keys_text.h"
#include "fuzz_check.h"
#include "utf8.h"

namespace glideon::fuzzing {
namespace {

using platform::SendKeysError;
using platform::SendKeysStroke;

constexpr std::uint64_t largestRepeat = std::numeric_limits<std::int32_t>::max();
constexpr unsigned allModifiers =
    platform::X11Keyboard::shift | platform::X11Keyboard::control | platform::X11Keyboard::alt;

void checkNotation(std::string_view keys) {
    std::vector<SendKeysStroke> strokes;
    try {
        strokes = platform::parseSendKeys(keys);
    } catch (const SendKeysError&) {
        return;
    }
    require(strokes.size() <= keys.size(), "at most one stroke per byte");
    std::uint64_t presses = 0;
    for (const auto& stroke : strokes) {
        require(stroke.repeat >= 1 && stroke.repeat <= largestRepeat, "repeat count in range");
        require((stroke.modifiers & ~allModifiers) == 0, "only Shift, Ctrl and Alt are held");
        require(stroke.keysym != 0, "every stroke has a key");
        presses += stroke.repeat;
    }
    require(presses <= keys.size() * largestRepeat, "the keys typed are bounded by the length");
}

void checkEscapedText(std::string_view text) {
    const auto characters = decodeUtf8(text);
    std::vector<unsigned long> expected;
    bool typable = characters.has_value();
    for (std::size_t i = 0; typable && i < characters->size(); ++i) {
        try {
            expected.push_back(platform::keysymForCharacter((*characters)[i]));
        } catch (const SendKeysError&) {
            typable = false;
        }
    }
    std::vector<SendKeysStroke> strokes;
    try {
        strokes = platform::parseSendKeys(escapeSendKeysText(text));
    } catch (const SendKeysError&) {
        require(!typable, "escaped text that has keys is accepted");
        return;
    }
    require(typable, "escaped text without keys is refused");
    require(strokes.size() == expected.size(), "one stroke per character");
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        require(strokes[i] == SendKeysStroke{expected[i], 0, 1}, "each character types itself");
    }
}

}  // namespace
}  // namespace glideon::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    glideon::fuzzing::checkNotation(input);
    glideon::fuzzing::checkEscapedText(input);
    return 0;
}
