// Clients that ask for answers and never read them: the server's writes to them block, and
// neither its memory nor its other clients may suffer for it.
#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <memory>

#include "soak/abuse.h"
#include "soak/loopback_socket.h"
#include "support/masked_frame.h"

namespace glideon::soak {
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {

constexpr int tinyReceiveBuffer = 1024;
constexpr std::size_t maxBytesPerReader = 4 * 1024 * 1024;

// A masked client ping frame with a 125-byte payload (the largest a control frame may carry);
// the all-zero mask leaves the payload as it is.
std::string pingFrame() {
    std::string frame;
    testing::appendMaskedFrame(frame, 0x9, std::string(125, 'p'), {0, 0, 0, 0});
    return frame;
}

// Writes `unit` again and again without blocking until the server stops taking it (its
// reads stall behind the answers nobody reads) or `maxBytesPerReader` went out.
std::size_t writeUntilBlocked(tcp::socket& socket, const std::string& unit, std::string& error) {
    std::string chunk;
    while (chunk.size() < 64 * 1024) {
        chunk += unit;
    }
    socket.non_blocking(true);
    std::size_t sent = 0;
    while (sent < maxBytesPerReader) {
        boost::system::error_code failure;
        const std::size_t written = socket.write_some(boost::asio::buffer(chunk), failure);
        sent += written;
        if (failure == boost::asio::error::would_block) {
            break;
        }
        if (failure) {
            error = "write: " + failure.message();
            break;
        }
    }
    return sent;
}

}  // namespace

SlowReaderFigures slowReaders(std::uint16_t port, const std::string& key, int count,
                              const std::function<void()>& whileHeld) {
    boost::asio::io_context context;
    SlowReaderFigures figures;
    std::vector<std::unique_ptr<tcp::socket>> httpReaders;
    std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> webSocketReaders;
    const std::string pageRequest = "GET /web?key=" + key + " HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string ping = pingFrame();
    for (int index = 0; index < count; ++index) {
        const std::string from = sourceAddress(SourceBlock::SlowReaders, index, 8);
        std::string error;
        if (index % 2 == 0) {
            auto socket = std::make_unique<tcp::socket>(context);
            connectTo(*socket, port, from, tinyReceiveBuffer);
            figures.bytesSent += writeUntilBlocked(*socket, pageRequest, error);
            httpReaders.push_back(std::move(socket));
            ++figures.httpReaders;
        } else {
            auto stream = std::make_unique<websocket::stream<tcp::socket>>(context);
            connectTo(stream->next_layer(), port, from, tinyReceiveBuffer);
            beast::error_code failure;
            stream->handshake("127.0.0.1", "/?key=" + key, failure);
            if (failure) {
                error = "handshake: " + failure.message();
            } else {
                figures.bytesSent += writeUntilBlocked(stream->next_layer(), ping, error);
                ++figures.webSocketReaders;
            }
            webSocketReaders.push_back(std::move(stream));
        }
        if (!error.empty()) {
            figures.errors.push_back(error);
        }
    }
    whileHeld();
    for (auto& socket : httpReaders) {
        resetConnection(*socket);
    }
    for (auto& stream : webSocketReaders) {
        resetConnection(stream->next_layer());
    }
    return figures;
}

}  // namespace glideon::soak
