/*
 * Decides whether this process goes on as the user's one Glideon. Each attempt first tries to
 * claim the place and, when it is taken, asks the holder to show itself, since either step can
 * begin to succeed while the other process starts or ends.
 */
#include "app/single_instance_start.h"

#include <chrono>
#include <exception>
#include <ostream>
#include <thread>

namespace glideon {

InstanceStart startSingleInstance(FrontEnd frontEnd, std::ostream& out, std::ostream& err) {
    // The running Glideon may be starting (claimed, not yet listening) or ending (still holding
    // the claim, no longer listening): ask again for a short while.
    constexpr int kAttempts = 50;
    // Fifty attempts with 100 ms between them give up after about five seconds.
    constexpr auto kPause = std::chrono::milliseconds(100);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        InstanceStart start;
        try {
            start.claim = platform::claimInstance();
        } catch (const std::exception& error) {
            err << "glideon: cannot tell whether Glideon already runs (" << error.what()
                << "); starting anyway\n";
            // Neither claim nor exit code is set here, which the caller takes as leave to run
            // without a claim.
            return start;
        }
        if (start.claim) {
            return start;
        }
        if (platform::sendInstanceRequest(platform::InstanceRequest::show)) {
            if (frontEnd == FrontEnd::Headless) {
                err << "glideon: Glideon already runs for this user (asked to show its window); "
                       "not starting a second one\n";
                // A headless start that serves nothing counts as failed, unlike a desktop start.
                start.exitCode = 1;
            } else {
                out << "Glideon already runs; its window was brought to the front.\n";
                start.exitCode = 0;
            }
            return start;
        }
        std::this_thread::sleep_for(kPause);
    }
    err << "glideon: Glideon already runs for this user but does not answer; not starting a "
           "second one\n";
    return InstanceStart{nullptr, 1};
}

}  // namespace glideon
