#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace glideon::bench {

using WebSocketClient = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

// Opens a control connection to the loopback server on `port` from the loopback address
// `from`, with `key` in the upgrade request; nothing when the server refuses or closes it.
std::unique_ptr<WebSocketClient> openControlConnection(boost::asio::io_context& context,
                                                       const std::string& from, std::uint16_t port,
                                                       const std::string& key);

// Connected clients that send nothing and keep reading, so they answer the server's pings
// as a phone's browser does. Clients come from 127.1.0.1, 127.1.0.2, ..., `perAddress` from
// each, as several phones would. Everything is closed at destruction.
class ClientFleet {
  public:
    ClientFleet(std::uint16_t port, std::string key, std::size_t perAddress);
    ~ClientFleet();
    ClientFleet(const ClientFleet&) = delete;
    ClientFleet& operator=(const ClientFleet&) = delete;

    // Makes `attempts` more connection attempts; returns how many were accepted.
    std::size_t add(std::size_t attempts);

    std::size_t connected() const { return clients_.size(); }
    // Clients whose connection is still open.
    std::size_t open();

  private:
    struct Client;

    std::uint16_t port_;
    std::string key_;
    std::size_t perAddress_;
    std::size_t attempts_ = 0;
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::shared_ptr<Client>> clients_;
    std::thread thread_;
};

}  // namespace glideon::bench
