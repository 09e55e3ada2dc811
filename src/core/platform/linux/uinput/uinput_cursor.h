#pragma once

#include <memory>
#include <string>

#include "core/platform/cursor.h"
#include "core/platform/linux/uinput/virtual_device.h"

namespace glideon::platform {

// The virtual mouse: relative motion, the left, right and middle buttons, and both wheels
// with their high-resolution axes.
VirtualDeviceSpec uinputMouseSpec(std::string name);

// The pointer as relative motion, buttons and wheel turns of `mouse` (made from
// uinputMouseSpec). The position is never known: getCursorPos returns false and setCursorPos
// does nothing.
std::unique_ptr<Cursor> createUinputCursor(std::shared_ptr<VirtualDevice> mouse);

}  // namespace glideon::platform
