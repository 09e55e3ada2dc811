#pragma once

#include <string>
#include <string_view>

namespace glideon::platform {

// Windows text conversions. UTF-8 to UTF-16 refuses malformed input (throws
// std::system_error); the other directions replace what cannot be converted.
std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);
// Text in the system's ANSI code page (what GetACP names) to UTF-8.
std::string systemCodePageToUtf8(std::string_view text);

}  // namespace glideon::platform
