#include "core/services/send_keys_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/services/send_keys_text.h"

namespace glideon {
namespace {

TEST(SendKeysPressCount, CountsKeysAsSendKeysReadsThem) {
    const std::vector<std::pair<std::string, std::uint64_t>> cases{
        {"", 0},
        {"hello", 5},
        {"\u4f60\u597d\U0001F600", 3},  // characters, not bytes
        {"+(abc)^a%{F4}", 5},           // modifiers and groups press no key of their own
        {"{ENTER}~", 2},
        {"{BACKSPACE 3}", 3},
        {"{a 2000000000}", 2000000000},
        {"{BACKSPACE 2147483647}{DELETE 2}", 2147483649},
        {"{a \t\r\n 12}", 12},          // any white space before the count
        {"{a\u00a012}", 12},            // also the white space of .NET outside ASCII
        {"{a\u300012}{b\u202f3}", 15},  // U+3000, U+202F
        {"{a\u200b12}", 1},             // U+200B is no white space: no count, a bad name
        {"{{}{}}{+}", 3},               // escaped braces and signs
        {"{} 4}", 4},                   // the closing brace, repeated
        {"{a 99999999999999999999999}", std::numeric_limits<std::uint64_t>::max()},
        {"ab{ENTER", 2},  // broken: counted up to where it breaks
        {"x{a 5", 1},
        {"{a 5x}", 0},
    };
    for (const auto& [keys, expected] : cases) {
        EXPECT_EQ(sendKeysPressCount(keys), expected) << keys;
    }
}

TEST(SendKeysPressCount, AnEscapedTextCountsOneKeyPerCharacter) {
    const std::string text = "{a 2000000000} 1+1=(2) [x] ~%^ \u00e9\u4f60";
    EXPECT_EQ(sendKeysPressCount(escapeSendKeysText(text)), 33U);
}

}  // namespace
}  // namespace glideon
