#pragma once

#include <filesystem>
#include <string_view>

namespace glideon::platform {

// Makes the existing `folder` the user's alone (mode 0700 on Linux; on Windows the profile
// folder's inherited ACL already keeps other users out). Throws std::system_error.
void restrictFolderToUser(const std::filesystem::path& folder);

// Replaces the file at `path` with `bytes` as a whole: written to a new file beside it that
// only the user can read from the moment it exists (mode 0600 on Linux), then renamed over
// it, so no reader ever sees half a file or a moment of wider access. Throws
// std::system_error.
void writePrivateFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace glideon::platform
