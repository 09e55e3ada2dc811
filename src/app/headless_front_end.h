#pragma once

namespace glideon {

// Runs the core on this thread without a window: prints the connection URL (and a QR code
// on a terminal) once the address is known and the server runs, and serves until SIGINT or
// SIGTERM. Returns the process exit code.
int runHeadless();

}  // namespace glideon
