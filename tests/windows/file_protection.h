#pragma once
// The DACL of a file or folder as the file system holds it, for the tests of the key files'
// protection: Wine stores ACLs but does not enforce them, so the tests read them back.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // keeps winsock.h out, which Asio's winsock2.h cannot follow
#endif
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace glideon::testing {

namespace fs = std::filesystem;

inline constexpr const wchar_t* kSystemSid = L"S-1-5-18";
inline constexpr BYTE kInheritedByContents = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};

struct Entry {
    std::wstring sid;  // empty for an entry that is not "access allowed"
    BYTE type = 0;
    BYTE flags = 0;
    ACCESS_MASK mask = 0;

    bool operator==(const Entry&) const = default;
};

inline void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "{" << fs::path(entry.sid).string() << " type " << int(entry.type) << " flags "
         << int(entry.flags) << " mask " << std::hex << entry.mask << std::dec << "}";
}

struct Protection {
    bool read = false;
    bool isProtected = false;
    std::vector<Entry> entries;
};

inline std::wstring sidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        return L"?";
    }
    const std::unique_ptr<wchar_t, LocalFreeDeleter> owned(text);
    return text;
}

inline Protection readProtection(const fs::path& path) {
    Protection protection;
    std::wstring name = path.wstring();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return protection;
    }
    const std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) {
        return protection;
    }
    protection.read = true;
    protection.isProtected = (control & SE_DACL_PROTECTED) != 0;
    ACL_SIZE_INFORMATION size{};
    if (dacl == nullptr || !GetAclInformation(dacl, &size, sizeof(size), AclSizeInformation)) {
        return protection;
    }
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            continue;
        }
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        Entry entry{{}, header->AceType, header->AceFlags, 0};
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            entry.sid = sidText(&allowed->SidStart);
            entry.mask = allowed->Mask;
        }
        protection.entries.push_back(entry);
    }
    return protection;
}

inline std::wstring currentUserSid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    std::vector<BYTE> buffer(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenUser, buffer.data(),
                                          static_cast<DWORD>(buffer.size()), &size);
    CloseHandle(token);
    EXPECT_TRUE(read);
    return read ? sidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) : L"";
}

// The user and SYSTEM with full control, and nobody else (no Everyone, Users, Authenticated
// Users or Administrators).
inline std::vector<Entry> userAndSystem(BYTE flags) {
    return {{currentUserSid(), ACCESS_ALLOWED_ACE_TYPE, flags, FILE_ALL_ACCESS},
            {kSystemSid, ACCESS_ALLOWED_ACE_TYPE, flags, FILE_ALL_ACCESS}};
}

// Wine (8.0) keeps no security descriptor of a file: it makes the DACL it reports from the Unix
// mode, which the DACL a file was created with sets. So under Wine the entries can be checked,
// but not the "protected" flag, nor inheritance, nor a DACL set on an existing folder.
inline bool runsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline void expectPrivate(const fs::path& path, BYTE flags) {
    SCOPED_TRACE(path.string());
    const auto protection = readProtection(path);
    ASSERT_TRUE(protection.read);
    if (!runsUnderWine()) {
        EXPECT_TRUE(protection.isProtected) << "the ACL still inherits from the folder above";
    }
    auto entries = protection.entries;
    auto expected = userAndSystem(flags);
    const auto bySid = [](const Entry& a, const Entry& b) { return a.sid < b.sid; };
    std::sort(entries.begin(), entries.end(), bySid);
    std::sort(expected.begin(), expected.end(), bySid);
    EXPECT_EQ(entries, expected);
}

// The path of a folder "Glideon" that does not exist yet, in a folder of this test's own under
// the temporary folder.
class TemporaryFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  (L"glideon-private-" + std::to_wstring(GetCurrentProcessId())) / L"Glideon";
        fs::remove_all(folder_.parent_path());
    }
    void TearDown() override { fs::remove_all(folder_.parent_path()); }

    fs::path folder_;
};

}  // namespace glideon::testing
