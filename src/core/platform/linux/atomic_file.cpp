/*
 * Replaces a file in one step by filling a temporary in the same folder and renaming it over the
 * target. On any failure the temporary is removed and the target keeps its old content.
 */
#include "core/platform/linux/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace glideon::platform::linux_files {
namespace {

// Loops because write may take only part of the bytes; a signal's interruption is retried, and an
// empty input succeeds at once.
bool writeAll(int descriptor, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::error_code lastError() {
    // An errno of 0 becomes EIO, since a zero code would read as success.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

}  // namespace

std::error_code replaceFile(const std::filesystem::path& target, std::string_view bytes,
                            mode_t mode) {
    // mkostemp creates the file with mode 0600: never readable by others, not even briefly.
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + std::string.
    std::string leaf = ".";
    leaf += target.filename().string();
    leaf += ".XXXXXX";
    std::string name = (target.parent_path() / leaf).string();
    // Overwrites the X's in name with the characters chosen, so the path is taken from it
    // afterwards.
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return lastError();
    }
    const std::filesystem::path temporary = name;
    std::error_code error;
    // The data must reach the disk before the rename makes it visible under the target's name.
    if (fchmod(descriptor, mode) != 0 || !writeAll(descriptor, bytes) || fsync(descriptor) != 0) {
        error = lastError();
    }
    // A close failure counts, but does not hide an earlier error.
    if (close(descriptor) != 0 && !error) {
        error = lastError();
    }
    if (!error) {
        std::filesystem::rename(temporary, target, error);
    }
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return error;
}

}  // namespace glideon::platform::linux_files
