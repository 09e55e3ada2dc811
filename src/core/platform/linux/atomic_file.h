#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace glideon::platform::linux_files {

// Replaces `target` with `bytes`: written to a temporary beside it (created with mode 0600,
// then given `mode`) and renamed over it, so a reader never sees half a file. Each call gets
// its own temporary, so two writers at once cannot mix their bytes.
std::error_code replaceFile(const std::filesystem::path& target, std::string_view bytes,
                            mode_t mode);

}  // namespace glideon::platform::linux_files
