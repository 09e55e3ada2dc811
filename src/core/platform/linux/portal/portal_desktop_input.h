#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>

#include "core/platform/linux/desktop_input.h"
#include "core/platform/linux/portal/portal_probe.h"

namespace glideon::platform {

// Input through the RemoteDesktop portal that `probe` found: relative pointer motion, evdev
// buttons, smooth scrolling, keysyms for keys and text, the XF86 media keysyms.
std::shared_ptr<DesktopInput> createPortalDesktopInput(boost::asio::io_context& context,
                                                       PortalProbe probe);

}  // namespace glideon::platform
