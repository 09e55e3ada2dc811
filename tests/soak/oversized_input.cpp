// Messages and requests past the server's limits: each is refused with its own answer and
// costs the server nothing afterwards.
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "soak/abuse.h"
#include "soak/loopback_socket.h"

namespace glideon::soak {
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {

constexpr std::size_t messageLimit = 1024 * 1024;

bool isEndOfConnection(const beast::error_code& error) {
    return error == boost::asio::error::eof || error == boost::asio::error::connection_reset ||
           error == boost::asio::error::broken_pipe || error == boost::asio::error::not_connected;
}

// One text message just over the limit, in one frame or in 4 KiB fragments. The server must
// end the connection: with close code 1009 when the close frame gets through, or by
// closing the socket under a write it no longer reads (a reset, which a later read may
// report as "not connected").
std::string oversizedMessage(std::uint16_t port, const std::string& key, const std::string& from,
                             bool fragmented, int& handshakes) {
    boost::asio::io_context context;
    websocket::stream<tcp::socket> stream(context);
    connectTo(stream.next_layer(), port, from);
    beast::error_code error;
    stream.handshake("127.0.0.1", "/?key=" + key, error);
    if (error) {
        return "handshake: " + error.message();
    }
    ++handshakes;
    stream.auto_fragment(fragmented);
    stream.write_buffer_bytes(4096);
    const std::string message(messageLimit + 1, 'x');
    stream.write(boost::asio::buffer(message), error);
    if (error && !isEndOfConnection(error)) {
        return "write: " + error.message();
    }
    beast::flat_buffer buffer;
    while (!error) {
        stream.read(buffer, error);  // the volume report, then the end
        buffer.consume(buffer.size());
    }
    if (error == websocket::error::closed) {
        return stream.reason().code == websocket::close_code::too_big
                   ? ""
                   : "closed with code " + std::to_string(stream.reason().code);
    }
    return isEndOfConnection(error) ? "" : "read: " + error.message();
}

// Writes `request` and reads the answer until the server closes; it must start with
// `statusLine`.
std::string oversizedRequest(std::uint16_t port, const std::string& from,
                             const std::string& request, const std::string& statusLine) {
    boost::asio::io_context context;
    tcp::socket socket(context);
    connectTo(socket, port, from);
    boost::system::error_code error;
    boost::asio::write(socket, boost::asio::buffer(request), error);
    std::string answer;
    boost::asio::read(socket, boost::asio::dynamic_buffer(answer), error);
    if (!isEndOfConnection(error)) {
        return "read: " + error.message();
    }
    return answer.starts_with(statusLine) ? "" : "answer: " + answer.substr(0, 40);
}

std::string chunkedBody(std::size_t total) {
    const std::string chunk(8192, 'b');
    std::string body;
    for (std::size_t sent = 0; sent < total; sent += chunk.size()) {
        body += "2000\r\n" + chunk + "\r\n";
    }
    return body + "0\r\n\r\n";
}

}  // namespace

OversizedFigures oversizedInput(std::uint16_t port, const std::string& key, int rounds) {
    const std::string header = "X-Filler: " + std::string(20 * 1024, 'h') + "\r\n";
    const std::vector<std::pair<std::string, std::string>> requests{
        {"GET / HTTP/1.1\r\nHost: x\r\n" + header + "\r\n", "HTTP/1.1 431 "},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'b'),
         "HTTP/1.1 413 "},
        {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
             chunkedBody(80 * 1024),
         "HTTP/1.1 413 "},
    };
    OversizedFigures figures;
    int client = 0;
    const auto record = [&](const std::string& what, const std::string& error) {
        ++figures.sent;
        if (error.empty()) {
            ++figures.refusedAsExpected;
        } else if (figures.errors.size() < 10) {
            figures.errors.push_back(what + ": " + error);
        }
    };
    for (int round = 0; round < rounds; ++round) {
        for (const bool fragmented : {false, true}) {
            const std::string from = sourceAddress(SourceBlock::Oversized, client++, 8);
            record(fragmented ? "fragmented message" : "one-frame message",
                   oversizedMessage(port, key, from, fragmented, figures.webSocketClients));
        }
        for (const auto& [request, statusLine] : requests) {
            const std::string from = sourceAddress(SourceBlock::Oversized, client++, 8);
            record(statusLine, oversizedRequest(port, from, request, statusLine));
        }
    }
    return figures;
}

}  // namespace glideon::soak
