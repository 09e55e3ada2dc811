#pragma once

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace glideon::testing {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

struct HttpResult {
    int status = 0;
    std::string contentType;
    std::string cacheControl;
    std::string body;
    bool hasContentType = false;
};

inline tcp::endpoint loopback(std::uint16_t port) {
    return {boost::asio::ip::make_address_v4("127.0.0.1"), port};
}

// Connects to the loopback server from the loopback address `from` (any of 127.0.0.0/8, so
// that one machine can play several peers); empty: the system's choice.
inline void connectFrom(tcp::socket& socket, std::uint16_t port, const std::string& from) {
    if (!from.empty()) {
        socket.open(tcp::v4());
        socket.bind({boost::asio::ip::make_address_v4(from), 0});
    }
    socket.connect(loopback(port));
}

// One synchronous HTTP/1.1 request on a fresh connection.
inline HttpResult httpRequest(std::uint16_t port, const std::string& target,
                              const std::map<std::string, std::string>& headers = {},
                              const std::string& from = {}) {
    boost::asio::io_context context;
    tcp::socket socket(context);
    connectFrom(socket, port, from);
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) {
        request.set(name, value);
    }
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    HttpResult result;
    result.status = response.result_int();
    result.hasContentType = response.count(http::field::content_type) > 0;
    result.contentType = std::string(response[http::field::content_type]);
    result.cacheControl = std::string(response[http::field::cache_control]);
    result.body = response.body();
    return result;
}

// Sends raw bytes, ends the sending side, and returns everything the server writes until it
// closes the connection.
inline std::string rawExchange(std::uint16_t port, const std::string& bytes) {
    boost::asio::io_context context;
    tcp::socket socket(context);
    socket.connect(loopback(port));
    boost::asio::write(socket, boost::asio::buffer(bytes));
    socket.shutdown(tcp::socket::shutdown_send);
    std::string answer;
    boost::system::error_code error;
    boost::asio::read(socket, boost::asio::dynamic_buffer(answer), error);
    return answer;
}

// A raw keep-alive connection: writes bytes and reads what comes back, each read bounded so
// that a fault fails the test instead of hanging it.
class RawConnection {
  public:
    explicit RawConnection(std::uint16_t port, const std::string& from = {}) : socket_(context_) {
        connectFrom(socket_, port, from);
    }

    // Writes `bytes`; false when the connection is already gone.
    bool write(const std::string& bytes) {
        boost::system::error_code error;
        boost::asio::write(socket_, boost::asio::buffer(bytes), error);
        return !error;
    }

    // Reads until `enough` holds for what arrived, the server closes, or `limit` passes.
    // Returns what arrived; `closed` tells whether the server ended the connection.
    template <typename Enough>
    std::string readUntil(Enough enough, bool& closed,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::string received;
        closed = false;
        std::array<char, 4096> chunk{};
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!enough(received) && std::chrono::steady_clock::now() < deadline) {
            bool done = false;
            socket_.async_read_some(boost::asio::buffer(chunk),
                                    [&](boost::system::error_code error, std::size_t size) {
                                        received.append(chunk.data(), size);
                                        closed = closed || static_cast<bool>(error);
                                        done = true;
                                    });
            context_.restart();
            context_.run_until(deadline);
            if (!done) {
                socket_.cancel();
                context_.restart();
                context_.run();
                break;
            }
            if (closed) {
                break;
            }
        }
        return received;
    }

    // Sends a banner request and waits for its whole answer on this connection.
    bool bannerAnswered() {
        if (!write("GET / HTTP/1.1\r\nHost: x\r\n\r\n")) {
            return false;
        }
        bool closed = false;
        const auto answer = readUntil(
            [](const std::string& text) { return text.ends_with("Server is running"); }, closed);
        return answer.starts_with("HTTP/1.1 200 OK") && answer.ends_with("Server is running");
    }

    void close() {
        boost::system::error_code ignored;
        socket_.close(ignored);
    }

  private:
    boost::asio::io_context context_;
    tcp::socket socket_;
};

// A synchronous WebSocket client on its own io_context.
class WebSocketClient {
  public:
    explicit WebSocketClient(std::uint16_t port, const std::string& from = {}) : stream_(context_) {
        connectFrom(stream_.next_layer(), port, from);
    }

    void handshake(const std::string& target, const std::string& upgradeValue = "websocket") {
        stream_.set_option(
            websocket::stream_base::decorator([upgradeValue](websocket::request_type& request) {
                request.set(http::field::upgrade, upgradeValue);
            }));
        stream_.handshake("127.0.0.1", target);
    }

    // Returns the HTTP status of a refused handshake.
    int refusedHandshakeStatus(const std::string& target) {
        websocket::response_type response;
        boost::system::error_code error;
        stream_.handshake(response, "127.0.0.1", target, error);
        return error ? response.result_int() : 101;
    }

    void sendText(const std::string& text) {
        stream_.text(true);
        stream_.write(boost::asio::buffer(text));
    }

    void sendBinary(const std::string& bytes) {
        stream_.binary(true);
        stream_.write(boost::asio::buffer(bytes));
    }

    // Reads one message; returns the error instead when the read fails (for instance closed).
    std::string read(boost::system::error_code& error) {
        beast::flat_buffer buffer;
        stream_.read(buffer, error);
        return beast::buffers_to_string(buffer.data());
    }

    void writeRaw(const std::string& bytes) {
        boost::asio::write(stream_.next_layer(), boost::asio::buffer(bytes));
    }

    void close() { stream_.close(websocket::close_code::normal); }

    websocket::stream<tcp::socket>& stream() { return stream_; }

  private:
    boost::asio::io_context context_;
    websocket::stream<tcp::socket> stream_;
};

}  // namespace glideon::testing
