/*
 * Reads a regular file into a string in binary mode, so line ends arrive unchanged.
 */
#include "core/util/read_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace glideon {

std::string readWholeFile(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(path)) {
        throw std::runtime_error(path.string() + " is not a regular file");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    std::ostringstream text;
    // An empty file sets the fail bit on `text`, not on `file`, so it gives an empty string.
    text << file.rdbuf();
    if (file.bad()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::move(text).str();
}

}  // namespace glideon
