/*
 * Builds the security attributes that limit a file or folder to the current user and SYSTEM. The
 * constructor gets both SIDs, turns them into access entries, merges those into one ACL and hangs
 * it on a descriptor. The attributes point to the descriptor and the descriptor to the ACL, so the
 * object must live as long as either is in use.
 */
#include "core/platform/windows/private_security_windows.h"

#include <aclapi.h>

#include "core/platform/windows/unique_handle.h"
#include "core/platform/windows/windows_error.h"

namespace glideon::platform {
namespace {

std::vector<BYTE> currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        throw windowsError(GetLastError(), "cannot open the process token");
    }
    const UniqueHandle owned(token);
    DWORD size = 0;
    // This call is expected to fail; it only reports the size, which varies with the length of the
    // SID.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        throw windowsError(GetLastError(), "cannot read the user of the process token");
    }
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    // The SID lies inside `buffer`, which dies on return, so its bytes are copied out.
    const auto* first = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(first, first + GetLengthSid(sid));
}

std::vector<BYTE> wellKnownSid(WELL_KNOWN_SID_TYPE type) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
        throw windowsError(GetLastError(), "cannot make a well-known SID");
    }
    // Cuts the buffer to the real length: SYSTEM, S-1-5-18, has one subauthority and takes 8 + 4 =
    // 12 bytes.
    sid.resize(size);
    return sid;
}

// The entry keeps a pointer into `sid` and no copy, so the vector must stay alive and unchanged
// until the ACL is built. With TRUSTEE_IS_SID, the name field carries that pointer instead of
// text.
EXPLICIT_ACCESS_W fullControl(std::vector<BYTE>& sid, TRUSTEE_TYPE type, DWORD inheritance) {
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = FILE_ALL_ACCESS;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = inheritance;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = type;
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
    return access;
}

}  // namespace

PrivateSecurity::PrivateSecurity(Kind kind)
    : user_(currentUserSid()), system_(wellKnownSid(WinLocalSystemSid)) {
    const DWORD inheritance =
        kind == Kind::folder ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
    EXPLICIT_ACCESS_W entries[] = {fullControl(user_, TRUSTEE_IS_USER, inheritance),
                                   fullControl(system_, TRUSTEE_IS_WELL_KNOWN_GROUP, inheritance)};
    PACL acl = nullptr;
    // With no old ACL to merge into, the result holds just these two entries. Windows allocates
    // it, and acl_ releases it with LocalFree, even if a later step throws.
    if (const DWORD error = SetEntriesInAclW(2, entries, nullptr, &acl); error != ERROR_SUCCESS) {
        throw windowsError(error, "cannot make the access control list");
    }
    acl_.reset(acl);
    // TRUE marks the DACL as present and FALSE as explicitly set. The control call names the
    // protected bit twice: once as the bit to change, once as its new value.
    if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        throw windowsError(GetLastError(), "cannot make the security descriptor");
    }
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
}

}  // namespace glideon::platform
