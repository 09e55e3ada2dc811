#pragma once

#include <string_view>

namespace glideon {

// Content type of a static asset by the end of its name (case-sensitive, first match wins).
std::string_view contentTypeForAsset(std::string_view name);

}  // namespace glideon
