#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <functional>
#include <memory>

namespace glideon::platform {

// What a later start of Glideon asks of the one that already runs for this user.
enum class InstanceRequest {
    show,  // bring the window to the front (the user started Glideon again)
    quit,  // end, as the tray menu's exit does (an installer replacing the program)
};

// The claim of this process to be the user's one Glideon, held for as long as it runs. Later
// starts find it and hand their request over instead of starting a second server and window.
// Linux: a lock file and a Unix socket in $XDG_RUNTIME_DIR (or a private folder in $TMPDIR,
// else /tmp).
// Windows: named objects of the user's session, "Local\Glideon.Instance" (held),
// "Local\Glideon.Show" and "Local\Glideon.Quit" (set by a later start; the installer sets the
// quit event). Destroy it on the loop that it listens on.
class InstanceClaim {
  public:
    virtual ~InstanceClaim() = default;

    // Calls `handler` on the executor's loop for each request that arrives, until destroyed.
    virtual void listen(boost::asio::any_io_executor executor,
                        std::function<void(InstanceRequest)> handler) = 0;
};

// The claim when no other Glideon of this user holds it; nullptr otherwise. Throws
// std::system_error when the operating system gives no answer.
std::unique_ptr<InstanceClaim> claimInstance();

// Hands `request` to the Glideon that holds the claim; false when none takes it (none runs, or
// it is still starting or already ending).
bool sendInstanceRequest(InstanceRequest request);

}  // namespace glideon::platform
