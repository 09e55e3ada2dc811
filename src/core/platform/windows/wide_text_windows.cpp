/*
 * Converts between UTF-16 and UTF-8 or the system code page. Both directions call Windows twice,
 * first to measure and then to fill a string of that size. Lengths are passed explicitly, so
 * embedded nulls survive and no terminator is added.
 */
#include <windows.h>

#include <limits>

#include "core/platform/wide_text.h"
#include "core/platform/windows/windows_error.h"

namespace glideon::platform {
namespace {

// The Windows calls take int lengths; a plain cast of a larger size could turn negative, and -1
// means null-terminated input.
int checkedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw windowsError(ERROR_ARITHMETIC_OVERFLOW, "text too long to convert");
    }
    return static_cast<int>(size);
}

std::wstring toWide(UINT codePage, DWORD flags, std::string_view text) {
    // Windows rejects a length of zero, so empty text must return before the call.
    if (text.empty()) {
        return {};
    }
    const int length = checkedLength(text.size());
    const int needed = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (needed <= 0) {
        throw windowsError(GetLastError(), "MultiByteToWideChar");
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), needed);
    return wide;
}

}  // namespace

// Malformed UTF-8 throws instead of being replaced, so callers must be ready for it.
std::wstring utf8ToWide(std::string_view text) {
    return toWide(CP_UTF8, MB_ERR_INVALID_CHARS, text);
}

std::string wideToUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = checkedLength(text.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        throw windowsError(GetLastError(), "WideCharToMultiByte");
    }
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}

// Goes through UTF-16, as Windows has no direct conversion. Without the strict flag, invalid bytes
// do not raise an error here.
std::string systemCodePageToUtf8(std::string_view text) {
    return wideToUtf8(toWide(CP_ACP, 0, text));
}

}  // namespace glideon::platform
