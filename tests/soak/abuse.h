#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glideon::soak {

// Clients that connect with the right key and leave again, `workers` at a time. They leave in
// turn by a close handshake, by closing the TCP connection, and by resetting it.
struct ChurnFigures {
    int attempted = 0;
    int connected = 0;  // handshakes answered with 101
    int refused = 0;    // the server closed the connection before or during the handshake
    std::vector<std::string> errors;
};
ChurnFigures churnClients(std::uint16_t port, const std::string& key, int count, int workers);

// TCP connections that never send a request, from `peers` addresses. Past the server's caps
// they are closed as soon as they are accepted; the rest stay open until `hold` has passed or,
// when `untilServerCloses`, until the server's own timeout closes them.
struct IdleFigures {
    int opened = 0;
    int closedAtAccept = 0;
    int heldOpen = 0;
    int closedByServer = 0;                                 // of the held ones, during the hold
    std::chrono::steady_clock::duration lastClosedAfter{};  // when the server closed the last
};
IdleFigures idleConnections(std::uint16_t port, int count, int peers,
                            std::chrono::milliseconds hold, bool untilServerCloses);

// Clients with a tiny receive buffer that never read: HTTP ones send many page requests at
// once, WebSocket ones many pings. `whileHeld` runs while all of them are blocked.
struct SlowReaderFigures {
    int httpReaders = 0;
    int webSocketReaders = 0;
    std::size_t bytesSent = 0;  // what the server accepted before the clients stopped reading
    std::vector<std::string> errors;
};
SlowReaderFigures slowReaders(std::uint16_t port, const std::string& key, int count,
                              const std::function<void()>& whileHeld);

// Messages and requests past the server's limits (1 MiB messages, 16 KiB headers, 64 KiB
// bodies), `rounds` times each; each must be refused with its own answer.
struct OversizedFigures {
    int sent = 0;
    int webSocketClients = 0;  // handshakes answered with 101
    int refusedAsExpected = 0;
    std::vector<std::string> errors;
};
OversizedFigures oversizedInput(std::uint16_t port, const std::string& key, int rounds);

}  // namespace glideon::soak
