#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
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

// One synchronous HTTP/1.1 request on a fresh connection.
inline HttpResult httpRequest(std::uint16_t port, const std::string& target,
                              const std::map<std::string, std::string>& headers = {}) {
    boost::asio::io_context context;
    tcp::socket socket(context);
    socket.connect(loopback(port));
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

// A synchronous WebSocket client on its own io_context.
class WebSocketClient {
  public:
    explicit WebSocketClient(std::uint16_t port) : stream_(context_) {
        stream_.next_layer().connect(loopback(port));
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
