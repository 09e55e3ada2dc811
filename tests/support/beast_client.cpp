#include "support/beast_client.h"

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace glideon::testing {

namespace beast = boost::beast;
namespace http = boost::beast::http;

tcp::endpoint loopback(std::uint16_t port) {
    return {boost::asio::ip::make_address_v4("127.0.0.1"), port};
}

// Binding needs an open socket, so the socket is opened first; port 0 lets the system choose the
// source port. With an empty address, connect opens the socket itself and the system picks the
// address as well. Failures throw.
void connectFrom(tcp::socket& socket, std::uint16_t port, const std::string& from) {
    if (!from.empty()) {
        socket.open(tcp::v4());
        socket.bind({boost::asio::ip::make_address_v4(from), 0});
    }
    socket.connect(loopback(port));
}

HttpResult httpRequest(std::uint16_t port, const std::string& target,
                       const std::map<std::string, std::string>& headers, const std::string& from) {
    boost::asio::io_context context;
    tcp::socket socket(context);
    connectFrom(socket, port, from);
    // Beast writes HTTP/1.1 as 11. Since set replaces a field of the same name, an entry in
    // headers can override the Host given here.
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) {
        request.set(name, value);
    }
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return toHttpResult(response);
}

HttpResult toHttpResult(const http::response<http::string_body>& response) {
    HttpResult result;
    result.status = static_cast<int>(response.result_int());
    // A missing field reads as an empty string below, so this flag is what tells an absent
    // Content-Type from an empty one.
    result.hasContentType = response.count(http::field::content_type) > 0;
    result.contentType = std::string(response[http::field::content_type]);
    result.cacheControl = std::string(response[http::field::cache_control]);
    result.contentDisposition = std::string(response[http::field::content_disposition]);
    result.body = response.body();
    return result;
}

std::string rawExchange(std::uint16_t port, const std::string& bytes) {
    boost::asio::io_context context;
    tcp::socket socket(context);
    socket.connect(loopback(port));
    boost::asio::write(socket, boost::asio::buffer(bytes));
    // Shutting down the sending side tells the server that no more bytes will come, while the
    // answer can still be read.
    socket.shutdown(tcp::socket::shutdown_send);
    std::string answer;
    boost::system::error_code error;
    // Reads until the connection ends, so end of file is the normal outcome and the error is
    // dropped. Bytes that arrived before another kind of error are returned too.
    boost::asio::read(socket, boost::asio::dynamic_buffer(answer), error);
    return answer;
}

RawConnection::RawConnection(std::uint16_t port, const std::string& from) : socket_(context_) {
    connectFrom(socket_, port, from);
}

// True means the system took all the bytes, not that the server has read them.
bool RawConnection::write(const std::string& bytes) {
    boost::system::error_code error;
    boost::asio::write(socket_, boost::asio::buffer(bytes), error);
    return !error;
}

// The predicate sees everything received so far, starting with the empty string; if it accepts
// that, nothing is read. The bytes are returned whether the predicate was met, the limit passed or
// the connection ended, and closed marks the last case.
std::string RawConnection::readUntil(const std::function<bool(const std::string&)>& enough,
                                     bool& closed, std::chrono::milliseconds limit) {
    std::string received;
    closed = false;
    std::array<char, 4096> chunk{};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!enough(received) && std::chrono::steady_clock::now() < deadline) {
        bool done = false;
        socket_.async_read_some(
            boost::asio::buffer(chunk), [&](boost::system::error_code error, std::size_t size) {
                received.append(chunk.data(), size);
                // Our own cancel at the deadline is no close.
                closed = closed || (error && error != boost::asio::error::operation_aborted);
                done = true;
            });
        // A context that ran out of work stays stopped, and without restart the next run_until
        // would return at once.
        context_.restart();
        context_.run_until(deadline);
        if (!done) {
            // The handler refers to the locals of this call, so it must finish before they go
            // away: cancel completes the read, and the second run delivers its handler.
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

bool RawConnection::bannerAnswered() {
    if (!write("GET / HTTP/1.1\r\nHost: x\r\n\r\n")) {
        return false;
    }
    bool closed = false;
    // Stops at the end of the banner text instead of waiting for a close, so a connection the
    // server keeps open does not use up the limit.
    const auto answer = readUntil(
        [](const std::string& text) { return text.ends_with("Server is running"); }, closed);
    return answer.starts_with("HTTP/1.1 200 OK") && answer.ends_with("Server is running");
}

void RawConnection::close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
}

// The context is declared first because the socket is built on it and must be destroyed before it.
struct WebSocketClient::Stream {
    boost::asio::io_context context;
    websocket::stream<tcp::socket> socket{context};
};

WebSocketClient::WebSocketClient(std::uint16_t port, const std::string& from)
    : stream_(std::make_unique<Stream>()) {
    connectFrom(stream_->socket.next_layer(), port, from);
}

// Defined here, where Stream is complete, because unique_ptr needs the full type to delete it.
WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::handshake(const std::string& target, const std::string& upgradeValue) {
    // The decorator changes the request before it is sent, replacing the Upgrade value Beast puts
    // in. It holds its own copy of the string, as the stream keeps the decorator after this call.
    stream_->socket.set_option(
        websocket::stream_base::decorator([upgradeValue](websocket::request_type& request) {
            request.set(http::field::upgrade, upgradeValue);
        }));
    stream_->socket.handshake("127.0.0.1", target);
}

// This overload hands back the server's response, so a refusal yields its status, such as 403. An
// accepted handshake yields 101.
int WebSocketClient::refusedHandshakeStatus(const std::string& target) {
    websocket::response_type response;
    boost::system::error_code error;
    stream_->socket.handshake(response, "127.0.0.1", target, error);
    return error ? response.result_int() : 101;
}

void WebSocketClient::sendText(const std::string& text) {
    // The text or binary setting stays on the stream for later messages, so both send methods set
    // it each time.
    stream_->socket.text(true);
    stream_->socket.write(boost::asio::buffer(text));
}

void WebSocketClient::sendBinary(const std::string& bytes) {
    stream_->socket.binary(true);
    stream_->socket.write(boost::asio::buffer(bytes));
}

std::string WebSocketClient::read(boost::system::error_code& error) {
    beast::flat_buffer buffer;
    stream_->socket.read(buffer, error);
    return beast::buffers_to_string(buffer.data());
}

std::string WebSocketClient::readWithin(std::chrono::milliseconds limit,
                                        boost::system::error_code& error) {
    beast::flat_buffer buffer;
    bool done = false;
    stream_->socket.async_read(buffer, [&](boost::system::error_code result, std::size_t) {
        error = result;
        done = true;
    });
    stream_->context.restart();
    stream_->context.run_for(limit);
    if (!done) {
        stream_->socket.next_layer().cancel();
        stream_->context.restart();
        stream_->context.run();
        // Must follow the second run, in which the cancelled read's handler stores its own error.
        // Setting it last lets the caller see timed_out.
        error = boost::asio::error::timed_out;
    }
    return beast::buffers_to_string(buffer.data());
}

// Goes below the WebSocket layer: no frame header or mask is added, so the caller supplies the
// exact bytes.
void WebSocketClient::writeRaw(const std::string& bytes) {
    boost::asio::write(stream_->socket.next_layer(), boost::asio::buffer(bytes));
}

void WebSocketClient::close() {
    stream_->socket.close(websocket::close_code::normal);
}

// Holds what the server's close frame said, so it is meaningful only after a read or close has
// received one.
websocket::close_reason WebSocketClient::closeReason() const {
    return stream_->socket.reason();
}

}  // namespace glideon::testing
