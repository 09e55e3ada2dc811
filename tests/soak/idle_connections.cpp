// Connections that never send a request: at most the server's share of unproven sockets may
// stay open; the others are closed at accept.
#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "soak/abuse.h"
#include "soak/loopback_socket.h"

namespace glideon::soak {

namespace {

using Clock = std::chrono::steady_clock;

// True once the server has closed `socket` (it never sends anything to an idle one).
bool closedByServer(tcp::socket& socket) {
    pollfd entry{socket.native_handle(), POLLIN, 0};
    if (poll(&entry, 1, 0) <= 0) {
        return false;
    }
    char byte = 0;
    return recv(socket.native_handle(), &byte, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
}

// Connections the kernel has completed that the server has not accepted yet: the receive
// queue of the listening socket in /proc/net/tcp.
int acceptQueueLength(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (local.ends_with(wanted) && state == "0A") {
            return std::stoi(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    return 0;
}

}  // namespace

IdleFigures idleConnections(std::uint16_t port, int count, int peers,
                            std::chrono::milliseconds hold, bool untilServerCloses) {
    boost::asio::io_context context;
    std::vector<std::unique_ptr<tcp::socket>> sockets;
    IdleFigures figures;
    for (int index = 0; index < count; ++index) {
        auto socket = std::make_unique<tcp::socket>(context);
        connectTo(*socket, port, sourceAddress(SourceBlock::Idle, index, peers));
        sockets.push_back(std::move(socket));
    }
    figures.opened = count;
    const auto opened = Clock::now();

    std::vector<bool> closed(sockets.size(), false);
    const auto countClosed = [&] {
        int total = 0;
        for (std::size_t index = 0; index < sockets.size(); ++index) {
            closed[index] = closed[index] || closedByServer(*sockets[index]);
            total += closed[index] ? 1 : 0;
        }
        return total;
    };
    // The server accepts at its own pace: wait until it has taken every connection from the
    // listening socket's queue, then for the closes at accept to arrive.
    for (const auto limit = Clock::now() + std::chrono::seconds(60);
         acceptQueueLength(port) > 0 && Clock::now() < limit;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int closedSoFar = countClosed();
    for (int quiet = 0; quiet < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int now = countClosed();
        quiet = now == closedSoFar ? quiet + 1 : 0;
        closedSoFar = now;
    }
    figures.closedAtAccept = closedSoFar;
    figures.heldOpen = count - closedSoFar;

    const auto end = opened + hold;
    while (Clock::now() < end) {
        const int now = countClosed();
        if (now > closedSoFar) {
            figures.lastClosedAfter = Clock::now() - opened;
            closedSoFar = now;
        }
        if (untilServerCloses && closedSoFar == count) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    figures.closedByServer = closedSoFar - figures.closedAtAccept;
    return figures;  // the sockets close here
}

}  // namespace glideon::soak
