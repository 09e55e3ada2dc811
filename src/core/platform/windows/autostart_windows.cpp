/*
 * Keeps the program's autostart entry as one value under the current user's Run key. Writing,
 * removing and testing the entry each open the key afresh with the access they need and close it
 * on return, so no state is shared between calls. A registry failure comes back as false; only an
 * oversized command throws.
 */
#include <windows.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "core/platform/autostart.h"
#include "core/platform/windows/run_key.h"

namespace glideon::platform {
namespace windows {

std::wstring runValueCommand(std::wstring_view executable) {
    // A path with a space is quoted so that it is read as one program name: C:\My Apps\a.exe gets
    // quotes, C:\Apps\a.exe stays bare.
    if (executable.find(L' ') == std::wstring_view::npos) {
        return std::wstring(executable);
    }
    return L"\"" + std::wstring(executable) + L"\"";
}

}  // namespace windows

namespace {

// The open Run key; closed on every path out, whatever the call on it returned.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using RunKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

RunKey openRunKey(REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, windows::kRunKeyPath, 0, access, &key) != ERROR_SUCCESS) {
        return nullptr;
    }
    return RunKey(key);
}

}  // namespace

bool writeAutoStartEntry(const std::filesystem::path& executable) {
    const std::wstring command = windows::runValueCommand(executable.native());
    // The size handed to the registry counts the terminating NUL.
    if (command.size() >= std::numeric_limits<DWORD>::max() / sizeof(wchar_t)) {
        // Keeps the byte count within a DWORD: with two-byte characters the longest accepted
        // command has 2147483646, which with the NUL makes 4294967294 bytes.
        throw std::length_error("the executable path is too long");
    }
    const auto size = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    const RunKey key = openRunKey(KEY_SET_VALUE);
    if (!key) {
        return false;
    }
    return RegSetValueExW(key.get(), windows::kRunValueName, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(command.c_str()), size) == ERROR_SUCCESS;
}

bool removeAutoStartEntry() {
    const RunKey key = openRunKey(KEY_SET_VALUE);
    if (!key) {
        return false;
    }
    // A value that is already absent also gives false, since the delete then reports that it was
    // not found.
    return RegDeleteValueW(key.get(), windows::kRunValueName) == ERROR_SUCCESS;
}

bool autoStartEntryExists() {
    const RunKey key = openRunKey(KEY_READ);
    if (!key) {
        return false;
    }
    // Only the size is asked for: existence alone decides.
    DWORD size = 0;
    return RegQueryValueExW(key.get(), windows::kRunValueName, nullptr, nullptr, nullptr, &size) ==
           ERROR_SUCCESS;
}

}  // namespace glideon::platform
