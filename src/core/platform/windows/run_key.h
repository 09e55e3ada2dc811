#pragma once

#include <string>
#include <string_view>

namespace glideon::platform::windows {

// Where Windows keeps the programs it starts when the current user logs on (under
// HKEY_CURRENT_USER), and the name of this program's entry there.
inline constexpr wchar_t kRunKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"Glideon";

// The command stored in the Run value: the path itself, in double quotes when it holds a
// blank (unquoted, "C:\Program Files\..." could start C:\Program.exe instead).
std::wstring runValueCommand(std::wstring_view executable);

}  // namespace glideon::platform::windows
