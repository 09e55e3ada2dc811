#pragma once

#include <array>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_allocator.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/recycling_allocator.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <cstddef>
#include <memory>
#include <utility>

namespace glideon {

// Up to `capacity` buffers of one write, held by value. A write may take fewer bytes than it
// is offered, so the buffers of a longer sequence simply wait for the next write.
struct GatheredBuffers {
    using value_type = boost::asio::const_buffer;
    using const_iterator = const boost::asio::const_buffer*;
    static constexpr std::size_t capacity = 16;

    const_iterator begin() const { return items.data(); }
    const_iterator end() const { return items.data() + count; }

    std::array<boost::asio::const_buffer, capacity> items{};
    std::size_t count = 0;
};

// What differs between a plain TCP connection and one over TLS: how bytes go in and out, how
// the connection begins and how it ends.
class SessionTransport {
  public:
    using IoHandler =
        boost::asio::any_completion_handler<void(boost::beast::error_code, std::size_t)>;
    using DoneHandler = boost::asio::any_completion_handler<void(boost::beast::error_code)>;

    virtual ~SessionTransport() = default;

    // The TCP stream under it all (deadlines, closing the socket).
    virtual boost::beast::tcp_stream& tcp() = 0;
    virtual void readSome(boost::asio::mutable_buffer buffer, IoHandler handler) = 0;
    virtual void writeSome(GatheredBuffers buffers, IoHandler handler) = 0;
    // What the stream negotiates before the first request, over the bytes already read into
    // `buffer`; over plain TCP nothing, and `done` runs at once.
    virtual void handshake(boost::beast::flat_buffer& buffer, DoneHandler done) = 0;
    // Ends the connection after its last answer, then calls `done`.
    virtual void finish(DoneHandler done) = 0;
    // Ends it after a WebSocket closing handshake, as Beast asks of a stream.
    virtual void teardown(boost::beast::role_type role, DoneHandler done) = 0;
    // Whether `error` only says that the peer went away without a proper end.
    virtual bool isCutOff(const boost::beast::error_code& error) const = 0;
};

// The byte stream that an HTTP session and a WebSocket connection run on, plain TCP or TLS
// behind one type, so that the code above it is compiled once for both. Beast's reads and
// writes pass through one indirect call each.
class SessionByteStream {
  public:
    using executor_type = boost::asio::any_io_executor;

    explicit SessionByteStream(std::unique_ptr<SessionTransport> transport)
        : transport_(std::move(transport)) {}

    executor_type get_executor() noexcept { return transport_->tcp().get_executor(); }
    boost::beast::tcp_stream& tcp() { return transport_->tcp(); }
    // Beast finds the lowest layer of a stack of streams through this name.
    boost::beast::tcp_stream& next_layer() { return transport_->tcp(); }
    SessionTransport& transport() { return *transport_; }

    bool isCutOff(const boost::beast::error_code& error) const {
        return transport_->isCutOff(error);
    }
    // Drops the connection at once.
    void closeNow();

    template <typename MutableBuffers, typename Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
            [](auto handler, SessionTransport* transport, boost::asio::mutable_buffer buffer) {
                transport->readSome(buffer,
                                    SessionTransport::IoHandler(recycled(std::move(handler))));
            },
            token, transport_.get(), firstNonEmpty(buffers));
    }

    template <typename ConstBuffers, typename Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
            [](auto handler, SessionTransport* transport, const GatheredBuffers& gathered) {
                transport->writeSome(gathered,
                                     SessionTransport::IoHandler(recycled(std::move(handler))));
            },
            token, transport_.get(), gather(buffers));
    }

  private:
    // Beast's operations allocate with std::allocator, which would make the type-erased
    // handler of every read and write a malloc and a free; Asio's per-thread recycling
    // allocator reuses the same block instead.
    template <typename Handler>
    static auto recycled(Handler handler) {
        return boost::asio::bind_allocator(boost::asio::recycling_allocator<void>(),
                                           std::move(handler));
    }

    // A read may fill less than it is offered: the first buffer that can hold a byte.
    template <typename MutableBuffers>
    static boost::asio::mutable_buffer firstNonEmpty(const MutableBuffers& buffers) {
        const auto end = boost::asio::buffer_sequence_end(buffers);
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != end; ++it) {
            boost::asio::mutable_buffer buffer(*it);
            if (buffer.size() != 0) {
                return buffer;
            }
        }
        return {};
    }

    template <typename ConstBuffers>
    static GatheredBuffers gather(const ConstBuffers& buffers) {
        GatheredBuffers gathered;
        const auto end = boost::asio::buffer_sequence_end(buffers);
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != end && gathered.count < GatheredBuffers::capacity; ++it) {
            boost::asio::const_buffer buffer(*it);
            if (buffer.size() != 0) {
                gathered.items[gathered.count++] = buffer;
            }
        }
        return gathered;
    }

    std::unique_ptr<SessionTransport> transport_;
};

// Beast's WebSocket stream ends a connection through this, found by argument-dependent lookup.
template <typename TeardownHandler>
void async_teardown(boost::beast::role_type role, SessionByteStream& stream,
                    TeardownHandler&& handler) {
    stream.transport().teardown(
        role, SessionTransport::DoneHandler(std::forward<TeardownHandler>(handler)));
}

// `handler` as a plain callable for the operations of a transport's stream, which then complete
// on that stream's own executor, the core loop. (Beast 1.81 cannot post to the executor that an
// any_completion_handler carries.)
template <typename Handler>
auto onStreamExecutor(Handler handler) {
    return
        [handler = std::move(handler)](auto... results) mutable { std::move(handler)(results...); };
}

// Shuts a TCP stream down both ways and closes it, ignoring errors (the peer may be gone).
void closeTcpNow(boost::beast::tcp_stream& stream);

// A plain TCP connection.
SessionByteStream plainSessionStream(boost::beast::tcp_stream stream);

}  // namespace glideon
