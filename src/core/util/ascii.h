#pragma once

#include <string>
#include <string_view>

namespace glideon {

// Lower-cases ASCII letters only; other bytes (UTF-8 included) pass through unchanged.
std::string toLowerAscii(std::string_view text);

}  // namespace glideon
