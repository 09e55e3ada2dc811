#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/platform/linux/media_keys.h"
#include "core/platform/linux/uinput/virtual_device.h"

namespace glideon::platform {

// The evdev key of every media key, for the keyboard to have them.
std::vector<std::uint16_t> mediaKeyCodes();

// Media keys as their evdev keys (KEY_PLAYPAUSE, KEY_NEXTSONG, ...) on `keyboard`: the same
// whatever the layout, since the desktop's keymap gives them their XF86 keysyms.
std::unique_ptr<MediaKeys> createUinputMediaKeys(std::shared_ptr<VirtualDevice> keyboard);

}  // namespace glideon::platform
