#pragma once

#include "core/platform/linux/input_back_end_choice.h"

namespace glideon::platform {

inline constexpr const char* uinputPath = "/dev/uinput";

// Whether this user can make virtual devices through `path` (the uinput device node): it is
// opened for writing, which makes no device, and closed again. Otherwise why not, naming the
// fix.
BackEndProbe probeUinput(const char* path = uinputPath);

}  // namespace glideon::platform
