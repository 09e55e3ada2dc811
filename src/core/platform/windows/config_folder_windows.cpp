/*
 * Derives the program's configuration folder from APPDATA, asking first for the length and then
 * for the text; it creates nothing on disk.
 */
#include <windows.h>

#include <stdexcept>
#include <string>

#include "core/platform/config_folder.h"

namespace glideon::platform {

std::filesystem::path configFolder() {
    // The roaming application data folder of the user's profile.
    const DWORD size = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (size == 0) {
        throw std::runtime_error("%APPDATA% is not set");
    }
    std::wstring folder(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", folder.data(), size);
    // The first call counts the NUL, the second does not: 30 characters give size 31, then length
    // 30. A length of size or more means the value grew between the calls.
    if (length == 0 || length >= size) {
        throw std::runtime_error("%APPDATA% cannot be read");
    }
    folder.resize(length);
    const std::filesystem::path path(folder);
    if (!path.is_absolute()) {
        throw std::runtime_error("%APPDATA% is not an absolute path");
    }
    return path / L"Glideon";
}

}  // namespace glideon::platform
