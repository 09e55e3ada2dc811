#pragma once

#include <windows.h>

#include <memory>
#include <vector>

namespace glideon::platform {

// The security of the user's private files and folders: a protected DACL (nothing inherited
// from the folder above) that gives full control to the current user and to SYSTEM, which
// Windows itself gives every profile folder, and to nobody else. For a folder, what is made
// inside inherits it.
class PrivateSecurity {
  public:
    enum class Kind { file, folder };

    // Throws std::system_error.
    explicit PrivateSecurity(Kind kind);
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;

    PACL acl() const { return acl_.get(); }
    // For CreateFileW or CreateDirectoryW: the object is private from the moment it exists.
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

  private:
    struct LocalFreeDeleter {
        void operator()(ACL* acl) const { LocalFree(acl); }
    };

    std::vector<BYTE> user_;
    std::vector<BYTE> system_;
    std::unique_ptr<ACL, LocalFreeDeleter> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace glideon::platform
