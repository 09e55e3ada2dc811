#include <filesystem>

#include "core/platform/executable_path.h"

namespace glideon::platform {

std::filesystem::path runningExecutablePath() {
    // The kernel's link already has every symbolic link resolved.
    return std::filesystem::read_symlink("/proc/self/exe");
}

}  // namespace glideon::platform
