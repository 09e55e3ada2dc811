#pragma once

#include <memory>

#include "core/platform/cursor.h"
#include "core/platform/linux/x11_display.h"

namespace glideon::platform {

// The cursor on `display`, or, without one, on the display of DISPLAY, looked for at each use
// until it opens (each use before then fails with the reason).
std::unique_ptr<Cursor> createX11Cursor(std::shared_ptr<X11Display> display);

}  // namespace glideon::platform
