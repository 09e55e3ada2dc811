#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>

#include "core/platform/linux/desktop_input.h"
#include "core/platform/linux/uinput/keyboard_layout_names.h"
#include "core/platform/linux/uinput/virtual_device.h"

namespace glideon::platform {

struct UinputOptions {
    // The devices are "<deviceName> virtual mouse" and "<deviceName> virtual keyboard".
    std::string deviceName = "Glideon";
    // The keymap text is typed through; see systemKeyboardLayoutNames.
    KeyboardLayoutNames layout;
};

// Input below any desktop: a virtual mouse and a virtual keyboard made through /dev/uinput,
// text typed through the system's configured keyboard layout. One log line names the layout.
std::shared_ptr<DesktopInput> createUinputDesktopInput(boost::asio::io_context& context);

// The same with the devices made by `factory` and the given options. When a device cannot be
// made, that is logged and each use of it throws std::runtime_error with the reason; when the
// layout does not compile, libxkbcommon's default layout is used, and without one no key is
// typed.
std::shared_ptr<DesktopInput> createUinputDesktopInput(boost::asio::io_context& context,
                                                       VirtualDeviceFactory& factory,
                                                       UinputOptions options);

}  // namespace glideon::platform
