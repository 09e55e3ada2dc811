#pragma once

#include <filesystem>
#include <string_view>

namespace glideon::platform {

// Creates `folder` (and the folders above it) where it is missing, and makes it the user's
// alone: mode 0700 on Linux; on Windows a protected ACL (nothing inherited from above) that
// gives full control to the user and SYSTEM only, which what is made inside inherits. A new
// folder on Windows has that ACL from the moment it exists; a folder made before (by an older
// version or by hand) gets it too. Throws std::system_error.
void makePrivateFolder(const std::filesystem::path& folder);

// Replaces the file at `path` with `bytes` as a whole: written to a new file beside it that
// only the user can read from the moment it exists (mode 0600 on Linux; on Windows a protected
// ACL for the user and SYSTEM, as for the folder), then renamed over
// it, so no reader ever sees half a file or a moment of wider access. Throws
// std::system_error.
void writePrivateFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace glideon::platform
