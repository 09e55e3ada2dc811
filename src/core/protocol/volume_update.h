#pragma once

#include <cstdint>
#include <string>

namespace glideon {

// The one frame the server sends: {"type":"volume_update","data":{"value":57}}.
std::string makeVolumeUpdate(std::int64_t volume);

}  // namespace glideon
