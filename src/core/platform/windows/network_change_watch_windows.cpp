#include "core/platform/network_change_watch.h"

namespace glideon::platform {

// NotifyIpInterfaceChange would tell, but on a thread of its own; the caller's few-second poll
// stays, as cheap there as here.
std::unique_ptr<NetworkChangeWatch> watchNetworkChanges(boost::asio::io_context&,
                                                        std::function<void()>) {
    return nullptr;
}

}  // namespace glideon::platform
