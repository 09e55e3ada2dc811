#pragma once

#include <memory>

#include "core/platform/single_instance.h"

namespace glideon {

// Runs the core on this thread without a window: prints the connection URL (and a QR code
// on a terminal) once the address is known and the server runs, and serves until SIGINT or
// SIGTERM, or until a later start asks it to end through `claim` (when there is one). Returns
// the process exit code.
int runHeadless(std::unique_ptr<platform::InstanceClaim> claim);

}  // namespace glideon
