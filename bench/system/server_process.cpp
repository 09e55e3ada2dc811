/*
 * Starts a server as a child process, times how long it takes to accept a connection and finds the
 * key its clients need. startServer probes serverPort until a connection succeeds; then the key
 * comes from the headless process itself, or from the QR code the desktop app shows on screen. All
 * kinds are awaited on the same port, so stopServer must end one before the next starts.
 */
#include "system/server_process.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/headless_glideon.h"
#include "system/screen_qr_code.h"

namespace glideon::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The socket closes on return, so a successful probe leaves no client behind.
bool accepts(std::uint16_t port) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    boost::system::error_code error;
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port}, error);
    return !error;
}

}  // namespace

RunningServer startServer(ServerKind kind, const Executables& executables,
                          const std::string& display) {
    std::vector<std::string> argv;
    switch (kind) {
        case ServerKind::Headless:
            argv = {executables.glideon, "--headless"};
            break;
        case ServerKind::DesktopApp:
            argv = {executables.glideon};
            break;
        case ServerKind::Reference:
            argv = {executables.referenceServer, std::to_string(serverPort)};
            break;
    }
    RunningServer server;
    // Taken before the child is created, so the figure includes launching the process.
    const auto start = Clock::now();
    server.process = std::make_unique<testing::ChildProcess>(argv);
    while (!accepts(serverPort)) {
        if (Clock::now() - start > std::chrono::seconds(30)) {
            throw std::runtime_error(argv[0] + " did not listen on port 8080 within 30 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.startToListening = Clock::now() - start;

    if (kind == ServerKind::Headless) {
        server.key = testing::readConnectionKey(*server.process);
    } else if (kind == ServerKind::DesktopApp) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        std::optional<std::string> url;
        // The window may appear after the port opens, so the screen is read again every 200 ms.
        while (!(url = readScreenQrCode(display)) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (!url) {
            throw std::runtime_error("the desktop app showed no readable QR code");
        }
        server.key = testing::connectionKeyOfUrl(*url);
    }
    return server;
}

void stopServer(RunningServer& server) {
    server.process->signal(SIGTERM);
    server.process->wait();
}

}  // namespace glideon::bench
