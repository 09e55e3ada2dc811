#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>

#include "core/platform/key_typist.h"

namespace glideon::platform {

// Types through XTest on the display named by DISPLAY, opened at the first request.
std::shared_ptr<KeyTypist> createX11KeyTypist(boost::asio::io_context& context);

}  // namespace glideon::platform
