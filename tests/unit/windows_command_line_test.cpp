/*
 * Checks the text that turns a program and its argument list into one Windows command line, from
 * which the started program has to recover the same arguments. Single arguments are tested against
 * a table of quoting cases, then whole lines for joining, refusal and length. A line that cannot
 * be written gives an empty result, not a shortened or altered one.
 */
#include "core/platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace glideon::platform {
namespace {

struct QuotingCase {
    const char* name;
    std::string argument;
    std::string quoted;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const QuotingCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class WindowsArgumentQuoting : public testing::TestWithParam<QuotingCase> {};

TEST_P(WindowsArgumentQuoting, FollowsTheRunTimeRule) {
    EXPECT_EQ(quoteWindowsArgument(GetParam().argument), GetParam().quoted);
}

// Quotes are added only for an empty argument or one with a space, a tab or a quote. Backslashes
// are doubled only in front of a quote, which then gets one more of its own: one backslash before
// a quote becomes three, two become five. The closing quote counts too, so a trailing backslash is
// doubled in a quoted argument but stays single in an unquoted one.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsArgumentQuoting,
    testing::Values(QuotingCase{"Empty", "", R"("")"}, QuotingCase{"Plain", "Bypass", "Bypass"},
                    QuotingCase{"Space", "Get-Date | Out-Null", R"("Get-Date | Out-Null")"},
                    QuotingCase{"Tab", "a\tb", "\"a\tb\""},
                    QuotingCase{"QuoteAlone", R"(say"hi)", R"("say\"hi")"},
                    QuotingCase{"QuotesAround", R"("quoted")", R"("\"quoted\"")"},
                    QuotingCase{"BackslashesWithoutQuoteStay", R"(C:\dir\file)", R"(C:\dir\file)"},
                    QuotingCase{"BackslashesInQuotedStay", R"(C:\Program Files\x)",
                                R"("C:\Program Files\x")"},
                    QuotingCase{"BackslashBeforeQuoteDoubled", R"(a\"b)", R"("a\\\"b")"},
                    QuotingCase{"TwoBackslashesBeforeQuote", R"(a\\"b)", R"("a\\\\\"b")"},
                    QuotingCase{"TrailingBackslashBeforeClosingQuote", R"(C:\Program Files\)",
                                R"("C:\Program Files\\")"},
                    QuotingCase{"TwoTrailingBackslashes", R"(a b\\)", R"("a b\\\\")"},
                    QuotingCase{"TrailingBackslashUnquoted", R"(dir\)", R"(dir\)"},
                    QuotingCase{"NewlineAloneIsNotASeparator", "one\ntwo", "one\ntwo"},
                    QuotingCase{"MultiLineScript", "$a = 1\nWrite-Output \"$a\"",
                                "\"$a = 1\nWrite-Output \\\"$a\\\"\""},
                    QuotingCase{"Cjk", "\u4f60\u597d", "\u4f60\u597d"},
                    QuotingCase{"CjkWithSpace", "\u4f60 \u597d", "\"\u4f60 \u597d\""},
                    QuotingCase{"Apostrophe", "it's", "it's"},
                    QuotingCase{"TypographicQuotesAreNotQuotes", "\u201csmart\u201d\u2018x\u2019",
                                "\u201csmart\u201d\u2018x\u2019"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsCommandLine, JoinsProgramAndQuotedArguments) {
    EXPECT_EQ(buildWindowsCommandLine(
                  "powershell", {"-ExecutionPolicy", "Bypass", "-Command", "Get-Date | Out-Null"}),
              R"(powershell -ExecutionPolicy Bypass -Command "Get-Date | Out-Null")");
    EXPECT_EQ(buildWindowsCommandLine("powershell", {}), "powershell");
    // Empty arguments must stay visible as "" or the program would receive fewer arguments than it
    // was given.
    EXPECT_EQ(buildWindowsCommandLine("powershell", {"", ""}), R"(powershell "" "")");
    // The program name is read up to the next quote, without escapes.
    EXPECT_EQ(buildWindowsCommandLine(R"(C:\Program Files\tool\)", {"x"}),
              R"("C:\Program Files\tool\" x)");
}

TEST(WindowsCommandLine, RefusesWhatCannotBeWritten) {
    EXPECT_FALSE(buildWindowsCommandLine("", {"x"}));
    // The program name has no escape for a quote, so a name containing one cannot be expressed at
    // all.
    EXPECT_FALSE(buildWindowsCommandLine(R"(pow"ershell)", {}));
    // The explicit length of 11 keeps the zero byte and what follows it; built from the literal
    // alone, the string would end at "power" and the case would test nothing.
    EXPECT_FALSE(buildWindowsCommandLine(std::string("power\0shell", 11), {}));
    EXPECT_FALSE(buildWindowsCommandLine("powershell", {"ok", std::string("a\0b", 3)}));
}

TEST(WindowsCommandLine, RefusesALineLongerThanCreateProcessTakes) {
    // "powershell " is 11 units; a unit more than the limit is refused.
    const std::size_t room = maxWindowsCommandLine - 11;
    EXPECT_EQ(buildWindowsCommandLine("powershell", {std::string(room, 'a')})->size(),
              maxWindowsCommandLine);
    EXPECT_FALSE(buildWindowsCommandLine("powershell", {std::string(room + 1, 'a')}));
    // The argument itself is exactly room units long, but its space brings in two quotes, so the
    // line ends up 2 over the limit.
    EXPECT_FALSE(buildWindowsCommandLine("powershell", {std::string(room - 1, 'a') + " "}))
        << "the quotes count";
    // Counted in UTF-16 units, not bytes: a CJK character is one, an emoji two.
    std::string cjk;
    // Each of these characters takes three bytes in UTF-8, so a check that counted bytes would
    // refuse this line at about a third of the allowed length.
    for (std::size_t i = 0; i < room; ++i) {
        cjk += "\u4f60";
    }
    EXPECT_TRUE(buildWindowsCommandLine("powershell", {cjk}));
    EXPECT_FALSE(buildWindowsCommandLine("powershell", {cjk + "a"}));
    // 1 + 1 + 1 + 2 units; the same text is 10 bytes in UTF-8.
    EXPECT_EQ(utf16Length("a\u00e9\u4f60\U0001F600"), 5U);
}

}  // namespace
}  // namespace glideon::platform
