/*
 * Assembles the rules for finding a program by name: the default extension, the test for a
 * runnable file and the folders in order. The program's own folder comes first, then the system
 * and Windows folders, then the entries of PATH, so a program in an earlier folder is met before
 * one of the same name in PATH. The values are read anew on each call.
 */
#include <windows.h>

#include <vector>

#include "core/platform/executable_search.h"

namespace glideon::platform {
namespace {

// Fills a buffer through a call that reports the length it needs.
template <class Call>
std::wstring fetchText(Call call) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
        // Zero stands for a failure as well as for an unset or empty variable; both give empty
        // text.
        if (length == 0) {
            return {};
        }
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        // The length is either the full buffer size (a truncated module name) or the size needed
        // (the other calls). Doubling makes progress in both cases: 260 gives 520, 300 gives 600.
        text.resize(static_cast<std::size_t>(length) * 2);
    }
}

std::wstring parentFolder(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool isFile(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The invalid marker has all bits set, so it is ruled out before the directory bit is read.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

ExecutableSearch systemExecutableSearch() {
    ExecutableSearch search;
    search.defaultExtension = L".exe";
    search.runnable = &isFile;
    search.folders.emplace_back(parentFolder(fetchText(
        [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); })));
    search.folders.emplace_back(
        fetchText([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); }));
    search.folders.emplace_back(
        fetchText([](wchar_t* buffer, DWORD size) { return GetWindowsDirectoryW(buffer, size); }));
    const std::wstring path = fetchText(
        [](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(L"PATH", buffer, size); });
    for (const auto& entry : searchListFolders(path, L';')) {
        // Windows allows a PATH entry in quotes.
        const std::wstring& folder = entry.native();
        // The minimum of two characters keeps a lone quote from counting as both ends; a quoted
        // C:\Tools has 10 characters, of which the inner 8 are kept.
        search.folders.emplace_back(folder.size() >= 2 && folder.front() == L'"' &&
                                            folder.back() == L'"'
                                        ? folder.substr(1, folder.size() - 2)
                                        : folder);
    }
    return search;
}

}  // namespace glideon::platform
