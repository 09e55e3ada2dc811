#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glideon::platform {

// CreateProcessW takes at most 32,767 UTF-16 units, its terminating NUL included.
inline constexpr std::size_t maxWindowsCommandLine = 32766;

// The length of UTF-8 text in UTF-16 units: code points above U+FFFF take two.
std::size_t utf16Length(std::string_view utf8);

// Quotes one argument so that the Microsoft C run-time's parser gives it back unchanged: an
// argument that is empty or holds a space, a tab or a double quote is enclosed in double
// quotes; inside, a double quote becomes \" and backslashes right before a double quote or
// before the closing quote are doubled. Anything else goes as it is.
std::string quoteWindowsArgument(std::string_view argument);

// The whole command line: the program name, then each argument quoted as above, separated by
// single spaces. The run-time reads the program name up to the next double quote without
// escapes, so a name holding a space or a tab is enclosed in quotes and a name holding a
// double quote cannot be written at all. No part may hold a NUL character, and the line may
// not pass maxWindowsCommandLine UTF-16 units. Returns nothing when the line cannot be
// written.
std::optional<std::string> buildWindowsCommandLine(std::string_view program,
                                                   const std::vector<std::string>& arguments);

}  // namespace glideon::platform
