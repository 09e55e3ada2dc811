// Clients that come and go: the server must list and unlist every one of them, however it
// leaves.
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <mutex>
#include <thread>

#include "soak/abuse.h"
#include "soak/loopback_socket.h"

namespace glideon::soak {
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {

// Refused is kept apart from Error so that churnClients can count the clients the server turned
// away; only an Error has its text kept.
enum class Outcome { Connected, Refused, Error };

Outcome visit(std::uint16_t port, const std::string& key, int index, std::string& error) {
    boost::asio::io_context context;
    websocket::stream<tcp::socket> stream(context);
    // connectTo throws on failure, and visit runs inside a std::thread, where an escaping
    // exception would end the whole program, so it becomes an Error result here.
    try {
        connectTo(stream.next_layer(), port, sourceAddress(SourceBlock::Churn, index));
    } catch (const std::exception& failure) {
        error = std::string("connect: ") + failure.what();
        return Outcome::Error;
    }
    beast::error_code failure;
    stream.handshake("127.0.0.1", "/?key=" + key, failure);
    if (failure) {
        // A socket past a cap is closed at once: the handshake sees the end of the stream.
        error = "handshake: " + failure.message();
        return failure == beast::http::error::end_of_stream ||
                       failure == boost::asio::error::connection_reset ||
                       failure == boost::asio::error::eof
                   ? Outcome::Refused
                   : Outcome::Error;
    }
    const std::string move = R"({"type":"mouse_move","data":{"deltaX":1,"deltaY":1}})";
    stream.write(boost::asio::buffer(move), failure);
    if (failure) {
        error = "write: " + failure.message();
        return Outcome::Error;
    }
    // Consecutive indexes rotate through the three ways of leaving: of 40 clients, 14 (0, 3, ...
    // 39) do the close handshake, 13 close the TCP connection without one and 13 reset it. Only a
    // failed close handshake still turns the visit into an Error.
    switch (index % 3) {
        case 0:
            stream.close(websocket::close_code::normal, failure);
            if (failure) {
                error = "close: " + failure.message();
                return Outcome::Error;
            }
            break;
        case 1:
            stream.next_layer().close(failure);
            break;
        default:
            resetConnection(stream.next_layer());
            break;
    }
    return Outcome::Connected;
}

}  // namespace

ChurnFigures churnClients(std::uint16_t port, const std::string& key, int count, int workers) {
    ChurnFigures figures;
    std::mutex mutex;
    int next = 0;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&] {
            while (true) {
                int index = 0;
                {
                    std::lock_guard lock(mutex);
                    // Workers draw from one shared counter, so each index is visited once however
                    // many workers there are. The test is for equality: count must not be
                    // negative.
                    if (next == count) {
                        return;
                    }
                    index = next++;
                }
                std::string error;
                const Outcome outcome = visit(port, key, index, error);
                // The lock is not held during the visit, so visits overlap and only the counting
                // is serialized. Errors past the tenth lose their text but still show as attempted
                // minus connected minus refused.
                std::lock_guard lock(mutex);
                ++figures.attempted;
                if (outcome == Outcome::Connected) {
                    ++figures.connected;
                } else if (outcome == Outcome::Refused) {
                    ++figures.refused;
                } else if (figures.errors.size() < 10) {
                    figures.errors.push_back(error);
                }
            }
        });
    }
    // The threads use this function's locals by reference, so all must end before it returns.
    for (auto& thread : threads) {
        thread.join();
    }
    return figures;
}

}  // namespace glideon::soak
