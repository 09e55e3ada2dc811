// What the phone's text and key names become on Windows: the exact PowerShell script.
#include "core/platform/key_script.h"

#include <gtest/gtest.h>

#include <string>

#include "core/services/send_keys_text.h"

namespace glideon {
namespace {

struct ScriptCase {
    enum Kind { Text, Key } kind;
    std::string input;
    std::string sendWaitArgument;  // as it stands in the script
};

void PrintTo(const ScriptCase& testCase, std::ostream* out) {
    *out << (testCase.kind == ScriptCase::Text ? "text " : "key ") << testCase.input;
}

const std::string head =
    "Add-Type -AssemblyName System.Windows.Forms\n"
    "[System.Windows.Forms.SendKeys]::SendWait(";

class KeyScriptTable : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KeyScriptTable, IsTheExactScript) {
    const auto& [kind, input, argument] = GetParam();
    const std::string keys =
        kind == ScriptCase::Text ? escapeSendKeysText(input) : sendKeysForKeyName(input);
    EXPECT_EQ(platform::keyScript(keys), head + argument + ")") << input;
}

INSTANTIATE_TEST_SUITE_P(
    PhoneInput, KeyScriptTable,
    ::testing::Values(
        // Text: only the special characters go into braces, in one pass.
        ScriptCase{ScriptCase::Text, "+", "'{+}'"},
        ScriptCase{ScriptCase::Text, "1+1=2", "'1{+}1=2'"},
        ScriptCase{ScriptCase::Text, "{", "'{{}'"}, ScriptCase{ScriptCase::Text, "}", "'{}}'"},
        ScriptCase{ScriptCase::Text, "{word}", "'{{}word{}}'"},
        ScriptCase{ScriptCase::Text, "[x]", "'{[}x{]}'"},
        ScriptCase{ScriptCase::Text, "%^~()", "'{%}{^}{~}{(}{)}'"},
        ScriptCase{ScriptCase::Text, "", "''"},
        ScriptCase{ScriptCase::Text, "a\nb\tc", "'a\nb\tc'"},
        // Every kind of single quote is doubled; nothing else is touched.
        ScriptCase{ScriptCase::Text, "it's", "'it''s'"},
        ScriptCase{ScriptCase::Text, "'); Remove-Item C:\\ #", "'''{)}; Remove-Item C:\\ #'"},
        ScriptCase{ScriptCase::Text, "\u2018a\u2019 \u201Ab\u201B \u201Cc\u201D",
                   "'\u2018\u2018a\u2019\u2019 \u201A\u201Ab\u201B\u201B \u201Cc\u201D'"},
        ScriptCase{ScriptCase::Text, "你好", "'你好'"}, ScriptCase{ScriptCase::Text, "😀", "'😀'"},
        // Keys: the table's names exactly; anything else as it came.
        ScriptCase{ScriptCase::Key, "ArrowUp", "'{UP}'"},
        ScriptCase{ScriptCase::Key, "ArrowDown", "'{DOWN}'"},
        ScriptCase{ScriptCase::Key, "ArrowLeft", "'{LEFT}'"},
        ScriptCase{ScriptCase::Key, "ArrowRight", "'{RIGHT}'"},
        ScriptCase{ScriptCase::Key, "Enter", "'{ENTER}'"},
        ScriptCase{ScriptCase::Key, "Backspace", "'{BACKSPACE}'"},
        ScriptCase{ScriptCase::Key, "enter", "'enter'"},
        ScriptCase{ScriptCase::Key, "Tab", "'Tab'"},
        ScriptCase{ScriptCase::Key, "arrowleft", "'arrowleft'"},
        ScriptCase{ScriptCase::Key, "{DELETE}", "'{DELETE}'"},
        ScriptCase{ScriptCase::Key, "{BACKSPACE 3}", "'{BACKSPACE 3}'"},
        ScriptCase{ScriptCase::Key, "^a", "'^a'"}, ScriptCase{ScriptCase::Key, "{", "'{'"},
        ScriptCase{ScriptCase::Key, "'", "''''"}));

TEST(KeyScript, ClearInputIsTheFixedThreeLineScript) {
    EXPECT_EQ(std::string(platform::clearInputScript),
              "        Add-Type -AssemblyName System.Windows.Forms\n"
              "        [System.Windows.Forms.SendKeys]::SendWait('^a{DELETE}')\n"
              "        ");
}

TEST(KeyScript, AQuoteCutShortAtTheEndStaysAsItIs) {
    // The first two bytes of U+2019 without the third are no quote: copied, not doubled.
    EXPECT_EQ(platform::powerShellLiteral("a\xE2\x80"), "'a\xE2\x80'");
}

}  // namespace
}  // namespace glideon
