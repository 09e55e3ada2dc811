/*
 * Finds the path of the running program with links resolved. The module path comes first and is
 * then opened as a file, so that the system can report its final name; if that fails, the
 * unresolved module path is the answer. Only a failure to get the module path itself reaches the
 * caller.
 */
#include <windows.h>

#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

#include "core/platform/executable_path.h"

namespace glideon::platform {
namespace {

// Call it directly after the failed function, before another system call can replace the thread's
// last error.
std::system_error lastError(const char* what) {
    return std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

std::wstring moduleFileName() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            throw lastError("GetModuleFileNameW");
        }
        // A truncated name returns the full buffer size, so only a smaller length proves the name
        // is whole; 260 characters grow to 520, and so on.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // truncated: try a larger buffer
    }
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

// The final path of `file` with links resolved, in its usual drive-letter (or UNC) form.
std::wstring finalPath(const std::wstring& file) {
    // Access 0 asks for no right to read or write, which is enough to query the name, and full
    // sharing avoids conflicts with others that have the file open.
    std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser> handle(
        CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        // INVALID_HANDLE_VALUE is not null, so without the release the deleter would pass it to
        // CloseHandle.
        handle.release();
        throw lastError("CreateFileW");
    }
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            throw lastError("GetFinalPathNameByHandleW");
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        // Here a length beyond the buffer is the size needed, so the next round has room.
        buffer.resize(length + 1);
    }
    constexpr std::wstring_view uncPrefix = L"\\\\?\\UNC\\";
    constexpr std::wstring_view localPrefix = L"\\\\?\\";
    // The UNC prefix is tested first because it also begins with the local one:
    // \\?\UNC\server\share becomes \\server\share, and \\?\C:\a.exe becomes C:\a.exe.
    if (buffer.starts_with(uncPrefix)) {
        return L"\\\\" + buffer.substr(uncPrefix.size());
    }
    if (buffer.starts_with(localPrefix)) {
        return buffer.substr(localPrefix.size());
    }
    return buffer;
}

}  // namespace

std::filesystem::path runningExecutablePath() {
    const std::wstring module = moduleFileName();
    try {
        return finalPath(module);
    } catch (const std::system_error&) {
        return module;  // the module path is still the running executable
    }
}

}  // namespace glideon::platform
