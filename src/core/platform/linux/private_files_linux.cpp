/*
 * Restricts folders and files to their owner, turning each failure into a std::system_error that
 * names the path.
 */
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/platform/linux/atomic_file.h"
#include "core/platform/private_files.h"

namespace glideon::platform {

void makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // An existing folder is no error here, so it still reaches the chmod below; parents created on
    // the way keep their default mode.
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::system_error(error, "cannot create " + folder.string());
    }
    // Also a folder that an older version or the user made with the usual 0755.
    if (chmod(folder.c_str(), 0700) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot make " + folder.string() + " private");
    }
}

void writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    // Mode 0600 lets the owner alone read and write; a zero error code tests false, so success
    // throws nothing.
    if (const auto error = linux_files::replaceFile(path, bytes, 0600)) {
        throw std::system_error(error, "cannot write " + path.string());
    }
}

}  // namespace glideon::platform
