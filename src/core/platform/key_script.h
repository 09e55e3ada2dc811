#pragma once

#include <string>
#include <string_view>

namespace glideon::platform {

// `text` as a PowerShell single-quoted string literal: every character PowerShell reads as a
// single quote (U+0027, U+2018 to U+201B) is doubled, so the text can never end the literal.
std::string powerShellLiteral(std::string_view text);

// The two-line PowerShell script that loads System.Windows.Forms and sends `keys` (SendKeys
// notation) to the active window with SendWait.
std::string keyScript(std::string_view keys);

// The fixed script that selects all in the focused field and deletes it.
extern const std::string_view clearInputScript;

}  // namespace glideon::platform
