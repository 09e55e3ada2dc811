/*
 * Creates folders and files that carry the access list of PrivateSecurity. A folder gets it at
 * creation, or has its list replaced when it already exists. A file is written under a temporary
 * name in its target folder and then moved over the target, so a failed write leaves the earlier
 * file in place. Failures are thrown as exceptions.
 */
#include <windows.h>
// After windows.h.
#include <aclapi.h>

#include <random>
#include <string>
#include <system_error>

#include "core/platform/private_files.h"
#include "core/platform/windows/private_security_windows.h"
#include "core/platform/windows/unique_handle.h"
#include "core/platform/windows/windows_error.h"

namespace glideon::platform {

void makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // CreateDirectoryW makes only the last level, so the parents must exist first; they get
    // ordinary inherited security, not the private one.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) {
        throw std::system_error(error, "cannot create the folder above the private folder");
    }
    PrivateSecurity security(PrivateSecurity::Kind::folder);
    // Private from the moment it exists.
    if (CreateDirectoryW(folder.c_str(), security.attributes())) {
        return;
    }
    if (const DWORD created = GetLastError(); created != ERROR_ALREADY_EXISTS) {
        throw windowsError(created, "cannot create the private folder");
    }
    // Made before: the new entries also go down to what it holds already.
    std::wstring path = folder.wstring();
    // The protected flag cuts off entries inherited from the folder above; without it they would
    // stay beside the new ones.
    const DWORD changed =
        SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, security.acl(), nullptr);
    if (changed != ERROR_SUCCESS) {
        throw windowsError(changed, "cannot make the folder private");
    }
}

void writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    std::random_device random;
    // The same folder keeps the move within one volume. For `a.json` and the random number 7 the
    // name is `.a.json.7.tmp`; CREATE_NEW fails rather than reuse an existing file.
    const std::filesystem::path temporary =
        path.parent_path() /
        (L"." + path.filename().wstring() + L"." + std::to_wstring(random()) + L".tmp");
    PrivateSecurity security(PrivateSecurity::Kind::file);
    UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security.attributes(),
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        throw windowsError(GetLastError(), "cannot create the temporary file");
    }
    DWORD written = 0;
    // The flush comes before the move, so the final name does not point to data still waiting in
    // the cache.
    const bool ok =
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file.get());
    // Saved now because closing the handle may change the thread's last error.
    const DWORD writeError = GetLastError();
    // The file was opened without sharing, so the move would fail while this handle is open.
    file.reset();
    if (!ok || !MoveFileExW(temporary.c_str(), path.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ok ? GetLastError() : writeError;
        DeleteFileW(temporary.c_str());
        throw windowsError(error, "cannot write the file");
    }
}

}  // namespace glideon::platform
