#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "core/platform/private_files.h"
#include "core/platform/windows/unique_handle.h"
#include "core/platform/windows/windows_error.h"

namespace glideon::platform {

// The profile folder's inherited ACL already keeps other users out; an explicit ACL for the
// key files comes with the Windows build of TLS.
void restrictFolderToUser(const std::filesystem::path&) {}

void writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    std::random_device random;
    const std::filesystem::path temporary =
        path.parent_path() /
        (L"." + path.filename().wstring() + L"." + std::to_wstring(random()) + L".tmp");
    UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        throw windowsError(GetLastError(), "cannot create the temporary file");
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file.get());
    const DWORD writeError = GetLastError();
    file.reset();
    if (!ok || !MoveFileExW(temporary.c_str(), path.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ok ? GetLastError() : writeError;
        DeleteFileW(temporary.c_str());
        throw windowsError(error, "cannot write the file");
    }
}

}  // namespace glideon::platform
