#pragma once

#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>

namespace glideon::platform {

// Ends the watch when it goes.
class NetworkChangeWatch {
  public:
    virtual ~NetworkChangeWatch() = default;
};

// Calls `changed` on `context`'s loop after the system reports that an interface gained or lost
// an address (Linux: rtnetlink's address groups), so that an idle program need not poll. Null
// where the system tells nothing of the kind here (Windows): the caller polls instead.
std::unique_ptr<NetworkChangeWatch> watchNetworkChanges(boost::asio::io_context& context,
                                                        std::function<void()> changed);

}  // namespace glideon::platform
