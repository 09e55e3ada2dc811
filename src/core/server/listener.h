#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <system_error>

namespace glideon {

// True for the accept errors that say the process or the system ran out of something (file
// descriptors, buffers, memory): accepting again at once would only spin.
bool isResourceExhaustion(const boost::system::error_code& error);

// Accepts TCP connections and hands each socket on. After running out of a resource it
// pauses briefly (a full file table must neither spin the loop nor end accepting for good);
// an error that concerns one connection only (such as a peer that aborted) is skipped at
// once.
class Listener : public std::enable_shared_from_this<Listener> {
  public:
    using SocketHandler = std::function<void(boost::asio::ip::tcp::socket)>;

    Listener(boost::asio::io_context& context, SocketHandler onSocket);

    std::error_code bind(const boost::asio::ip::tcp::endpoint& endpoint);
    void run();
    void close();
    std::uint16_t port() const;

  private:
    void accept();

    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    SocketHandler onSocket_;
};

}  // namespace glideon
