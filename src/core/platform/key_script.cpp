/*
 * Builds PowerShell text that sends keystrokes through SendKeys. The keys pass through the literal
 * quoting on their way into the script, so whatever they contain stays data of one string
 * argument. The script for clearing a field is constant and needs no quoting.
 */
#include "core/platform/key_script.h"

namespace glideon::platform {
namespace {

// U+2018, U+2019, U+201A and U+201B in UTF-8: E2 80 98 to E2 80 9B.
bool typographicSingleQuoteAt(std::string_view text, std::size_t i) {
    // The length check comes first, so a sequence cut off at the end of the text is never read
    // past; it is copied byte by byte instead.
    return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
           static_cast<unsigned char>(text[i + 1]) == 0x80 &&
           static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
           static_cast<unsigned char>(text[i + 2]) <= 0x9B;
}

}  // namespace

const std::string_view clearInputScript =
    "        Add-Type -AssemblyName System.Windows.Forms\n"
    "        [System.Windows.Forms.SendKeys]::SendWait('^a{DELETE}')\n"
    "        ";

std::string powerShellLiteral(std::string_view text) {
    std::string literal = "'";
    literal.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            literal += "''";
        } else if (typographicSingleQuoteAt(text, i)) {
            const std::string_view quote = text.substr(i, 3);
            literal += quote;
            literal += quote;
            // Together with the loop's own step this passes all three bytes.
            i += 2;
        } else {
            literal += text[i];
        }
    }
    literal += '\'';
    return literal;
}

std::string keyScript(std::string_view keys) {
    return "Add-Type -AssemblyName System.Windows.Forms\n"
           "[System.Windows.Forms.SendKeys]::SendWait(" +
           powerShellLiteral(keys) + ")";
}

}  // namespace glideon::platform
