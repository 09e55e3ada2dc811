#pragma once

#include <string>

namespace glideon::platform {

// This computer's host name as UTF-8 (on Windows its DNS host name); empty when the system
// does not say.
std::string hostName();

}  // namespace glideon::platform
