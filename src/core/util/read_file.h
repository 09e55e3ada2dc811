#pragma once

#include <filesystem>
#include <string>

namespace glideon {

// The whole content of a regular file. Throws std::runtime_error naming the file when it is
// not one or cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

}  // namespace glideon
