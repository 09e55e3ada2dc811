#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The tests' own HTTP and WebSocket clients (Beast), synchronous and on loopback. They are
// compiled once (beast_client.cpp), not in every test that uses them.
namespace glideon::testing {

namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

struct HttpResult {
    int status = 0;
    std::string contentType;
    std::string cacheControl;
    std::string contentDisposition;
    std::string body;
    bool hasContentType = false;
};

// What the tests look at in a response.
HttpResult toHttpResult(
    const boost::beast::http::response<boost::beast::http::string_body>& response);

tcp::endpoint loopback(std::uint16_t port);

// Connects to the loopback server from the loopback address `from` (any of 127.0.0.0/8, so
// that one machine can play several peers); empty: the system's choice.
void connectFrom(tcp::socket& socket, std::uint16_t port, const std::string& from);

// One synchronous HTTP/1.1 request on a fresh connection.
HttpResult httpRequest(std::uint16_t port, const std::string& target,
                       const std::map<std::string, std::string>& headers = {},
                       const std::string& from = {});

// Sends raw bytes, ends the sending side, and returns everything the server writes until it
// closes the connection.
std::string rawExchange(std::uint16_t port, const std::string& bytes);

// A raw keep-alive connection: writes bytes and reads what comes back, each read bounded so
// that a fault fails the test instead of hanging it.
class RawConnection {
  public:
    explicit RawConnection(std::uint16_t port, const std::string& from = {});

    // Writes `bytes`; false when the connection is already gone.
    bool write(const std::string& bytes);

    // Reads until `enough` holds for what arrived, the server closes, or `limit` passes.
    // Returns what arrived; `closed` tells whether the server ended the connection.
    std::string readUntil(const std::function<bool(const std::string&)>& enough, bool& closed,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Sends a banner request and waits for its whole answer on this connection.
    bool bannerAnswered();

    void close();

  private:
    boost::asio::io_context context_;
    tcp::socket socket_;
};

// A synchronous WebSocket client on its own io_context.
class WebSocketClient {
  public:
    explicit WebSocketClient(std::uint16_t port, const std::string& from = {});
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    void handshake(const std::string& target, const std::string& upgradeValue = "websocket");

    // Returns the HTTP status of a refused handshake.
    int refusedHandshakeStatus(const std::string& target);

    void sendText(const std::string& text);
    void sendBinary(const std::string& bytes);

    // Reads one message; returns the error instead when the read fails (for instance closed).
    std::string read(boost::system::error_code& error);

    // Reads one message, or fails with timed_out once `limit` passes without one (the client
    // is of no further use then).
    std::string readWithin(std::chrono::milliseconds limit, boost::system::error_code& error);

    void writeRaw(const std::string& bytes);

    void close();

    // The close frame the server sent, once a read has failed because of it.
    websocket::close_reason closeReason() const;

  private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

}  // namespace glideon::testing
