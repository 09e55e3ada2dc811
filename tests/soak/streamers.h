#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace glideon::soak {

using Clock = std::chrono::steady_clock;

// What the streaming clients saw, over all of them.
struct StreamFigures {
    std::size_t clients = 0;
    std::size_t framesSent = 0;
    std::size_t pongs = 0;
    // Longest time one client waited between two of its completed frame writes.
    Clock::duration longestSendGap{};
    // Longest time one client waited between two pongs: the server answers a ping only once it
    // has read every frame before it, so this is the longest the server left the stream unread.
    Clock::duration longestPongGap{};
    // Longest time from handing a ping over to its pong: how far the server's reading lagged
    // behind the stream.
    Clock::duration longestRoundTrip{};
    std::vector<std::string> failures;  // clients that lost their connection, and why
};

// Clients that stay connected and stream "mouse_move" frames at a steady rate, each from its
// own loopback address, with a ping after every few frames. They run on a thread of their
// own, so that the abuse beside them cannot hold them up on this side.
class StreamingClients {
  public:
    struct Client;

    StreamingClients(std::uint16_t port, const std::string& key, int count,
                     std::chrono::milliseconds framePeriod);
    ~StreamingClients();
    StreamingClients(const StreamingClients&) = delete;
    StreamingClients& operator=(const StreamingClients&) = delete;

    // Ends every stream with a close handshake and returns the figures.
    StreamFigures finish();

  private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::shared_ptr<Client>> clients_;
    std::thread thread_;
};

}  // namespace glideon::soak
