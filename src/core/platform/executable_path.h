#pragma once

#include <filesystem>

namespace glideon::platform {

// The absolute path of the running executable with symbolic links resolved, as the operating
// system reports it for this process. Throws std::system_error when it cannot be read.
std::filesystem::path runningExecutablePath();

}  // namespace glideon::platform
