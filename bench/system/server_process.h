#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "support/child_process.h"

namespace glideon::bench {

constexpr std::uint16_t serverPort = 8080;

enum class ServerKind { Headless, DesktopApp, Reference };

struct Executables {
    std::string glideon;
    std::string referenceServer;
};

// A server started for measuring, with its connection key (empty for the reference server)
// and how long it took from the start of its process until port 8080 accepted a connection.
struct RunningServer {
    std::unique_ptr<testing::ChildProcess> process;
    std::string key;
    std::chrono::duration<double, std::milli> startToListening{};
};

// Starts one server on port 8080 (which must be free) and waits until it listens; throws when
// it does not within 30 s. `display` is the X display of the desktop app, whose key is read
// from the QR code it shows.
RunningServer startServer(ServerKind kind, const Executables& executables,
                          const std::string& display);

// Asks the server to end (SIGTERM) and waits for it.
void stopServer(RunningServer& server);

}  // namespace glideon::bench
