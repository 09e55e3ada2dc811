/*
 * Checks that escapeControlCharacters turns text into something that stays on one log line while
 * readable Unicode passes through untouched. Each table row is its own test, which compares the
 * exact result and then scans it for leftover control bytes.
 */
#include "core/log/escape_control_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glideon {
namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string logged;
};

void PrintTo(const EscapeCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

std::vector<EscapeCase> escapeCases() {
    using namespace std::string_literals;
    return {
        {"plain_text_unchanged", "mouse_move /web_assets/app.js?v=2",
         "mouse_move /web_assets/app.js?v=2"},
        {"backslash_kept", R"(C:\temp\n)", R"(C:\temp\n)"},
        {"line_ends", "a\r\nb\nc", R"(a\r\nb\nc)"},
        {"tab", "a\tb", R"(a\tb)"},
        {"nul_and_escape", "a\0b\x1b[31m"s, R"(a\x00b\x1b[31m)"},
        {"delete", "a\x7f", R"(a\x7f)"},
        {"chinese_and_emoji_unchanged", "触控板 😀", "触控板 😀"},
        {"c1_controls", "a\xc2\x85z\xc2\x9b", R"(a\u0085z\u009b)"},
        {"latin1_letters_unchanged", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
        {"line_separator_unchanged", "\xe2\x80\xa8", "\xe2\x80\xa8"},
        {"lone_continuation_byte", "a\x9b[2J", R"(a\x9b[2J)"},
        {"truncated_sequence", "a\xe4\xb8", R"(a\xe4\xb8)"},
        {"overlong_slash", "\xc0\xaf", R"(\xc0\xaf)"},
        {"surrogate", "\xed\xa0\x80", R"(\xed\xa0\x80)"},
        {"above_unicode", "\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},
        {"empty", "", ""},
    };
}

class EscapeControlCharacters : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlCharacters, KeepsTheLineOneLine) {
    const auto& testCase = GetParam();
    const std::string logged = escapeControlCharacters(testCase.text);
    EXPECT_EQ(logged, testCase.logged);
    for (const char c : logged) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would wrongly pass the
        // "below 0x20" test without this cast.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "control byte " << int(byte) << " kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, EscapeControlCharacters, ::testing::ValuesIn(escapeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glideon
