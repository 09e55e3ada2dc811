#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>

#include "core/platform/linux/keysym_typist.h"
#include "core/platform/linux/uinput/keymap_keys.h"
#include "core/platform/linux/uinput/virtual_device.h"

namespace glideon::platform {

// Keysyms as key presses of `keyboard`: each keysym's key found in `keys`, the Shift or AltGr
// its level needs pressed around it unless already held. A keysym the layout cannot type is
// skipped, and the request logs once how many were.
std::shared_ptr<KeysymSink> createUinputKeysymSink(boost::asio::io_context& context,
                                                   std::shared_ptr<VirtualDevice> keyboard,
                                                   std::shared_ptr<const KeymapKeys> keys);

}  // namespace glideon::platform
