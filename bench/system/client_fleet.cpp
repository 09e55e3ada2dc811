/*
 * Keeps many idle WebSocket clients connected to one server and counts those still open.
 * Connecting uses blocking calls on the caller's thread; each accepted stream then belongs to the
 * fleet's own thread, which runs all reads. Only the closed flag comes back from there.
 */
#include "system/client_fleet.h"

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <future>

#include "support/beast_client.h"
#include "support/loopback_peer.h"

namespace glideon::bench {

std::unique_ptr<WebSocketClient> openControlConnection(boost::asio::io_context& context,
                                                       const std::string& from, std::uint16_t port,
                                                       const std::string& key) {
    auto client = std::make_unique<WebSocketClient>(context);
    try {
        testing::connectFrom(client->next_layer(), port, from);
        client->next_layer().set_option(boost::asio::ip::tcp::no_delay(true));  // as browsers do
        client->handshake("127.0.0.1", "/?key=" + key);
    } catch (const boost::system::system_error&) {
        return nullptr;
    }
    client->text(true);
    return client;
}

struct ClientFleet::Client : std::enable_shared_from_this<Client> {
    explicit Client(std::unique_ptr<WebSocketClient> stream) : stream(std::move(stream)) {}

    // Reading is what answers pings; whatever the server sends is dropped.
    void read() {
        // The handler's shared pointer keeps the stream and buffer alive while a read is pending.
        stream->async_read(
            buffer, [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
                if (error) {
                    self->closed = true;
                    return;
                }
                self->buffer.clear();
                self->read();
            });
    }

    std::unique_ptr<WebSocketClient> stream;
    boost::beast::flat_buffer buffer;
    // Atomic because the fleet's thread sets it while open() reads it on the caller's.
    std::atomic<bool> closed{false};
};

// The work guard keeps run() from returning while there are no clients yet. The thread is the last
// member, so all it uses exists before it starts.
ClientFleet::ClientFleet(std::uint16_t port, std::string key, std::size_t perAddress)
    : port_(port),
      key_(std::move(key)),
      perAddress_(perAddress),
      work_(context_.get_executor()),
      thread_([this] { context_.run(); }) {}

ClientFleet::~ClientFleet() {
    // Closing on the fleet's thread avoids racing with its reads. These then end with an error,
    // and with the guard gone run() returns and the join succeeds.
    boost::asio::post(context_, [this] {
        for (const auto& client : clients_) {
            boost::system::error_code ignored;
            client->stream->next_layer().close(ignored);
        }
        work_.reset();
    });
    thread_.join();
}

std::size_t ClientFleet::add(std::size_t attempts) {
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < attempts; ++i, ++attempts_) {
        // Refused attempts count too: with 32 per address, attempts 0 to 31 use index 0 and
        // attempt 32 moves on to index 1.
        const std::string from = testing::loopbackPeerAddress(1, attempts_ / perAddress_);
        auto stream = openControlConnection(context_, from, port_, key_);
        if (!stream) {
            continue;
        }
        auto client = std::make_shared<Client>(std::move(stream));
        boost::asio::post(context_, [client] { client->read(); });
        clients_.push_back(std::move(client));
        ++accepted;
    }
    return accepted;
}

std::size_t ClientFleet::open() {
    std::size_t count = 0;
    for (const auto& client : clients_) {
        count += client->closed ? 0 : 1;
    }
    return count;
}

}  // namespace glideon::bench
