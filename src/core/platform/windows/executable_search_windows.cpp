#include "core/platform/windows/executable_search_windows.h"

#include <windows.h>

#include <vector>

namespace glideon::platform {
namespace {

// Fills a buffer through a call that reports the length it needs.
template <class Call>
std::wstring fetchText(Call call) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) {
            return {};
        }
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(static_cast<std::size_t>(length) * 2);
    }
}

std::wstring parentFolder(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::vector<std::wstring> searchFolders() {
    std::vector<std::wstring> folders;
    folders.push_back(parentFolder(fetchText(
        [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); })));
    folders.push_back(
        fetchText([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); }));
    folders.push_back(
        fetchText([](wchar_t* buffer, DWORD size) { return GetWindowsDirectoryW(buffer, size); }));
    const std::wstring path = fetchText(
        [](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(L"PATH", buffer, size); });
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find(L';', start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        std::wstring folder = path.substr(start, end - start);
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        // "." and other relative entries would bring the current directory back in.
        const bool absolute =
            folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
        const bool unc = folder.rfind(L"\\\\", 0) == 0;
        if (absolute || unc) {
            folders.push_back(folder);
        }
        start = end + 1;
    }
    return folders;
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::optional<std::wstring> findExecutable(const std::wstring& program) {
    if (program.empty()) {
        return std::nullopt;
    }
    const auto nameStart = program.find_last_of(L"\\/:");
    const bool hasExtension =
        program.find(L'.', nameStart == std::wstring::npos ? 0 : nameStart + 1) !=
        std::wstring::npos;
    const std::wstring file = hasExtension ? program : program + L".exe";
    if (nameStart != std::wstring::npos) {
        // A path names its file itself; nothing is searched.
        return isFile(file) ? std::optional(file) : std::nullopt;
    }
    for (const auto& folder : searchFolders()) {
        if (folder.empty()) {
            continue;
        }
        std::wstring candidate = folder;
        if (candidate.back() != L'\\' && candidate.back() != L'/') {
            candidate.push_back(L'\\');
        }
        candidate += file;
        if (isFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace glideon::platform
