// The floor that the benchmarks compare Glideon with: what any server on our stack must do for
// a control connection and nothing more. It accepts the WebSocket upgrade (no key, no limits,
// no keep-alive pings), over TLS after the TLS handshake, and reads the connection in a loop,
// parsing every message with Boost.JSON and handing its "type" to `onType`.
#pragma once

#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <memory>
#include <string_view>
#include <utility>

namespace glideon::bench {

// `NextLayer` is a TCP socket, or a TLS stream over one (Beast's ssl_stream, whose headers
// the user includes, with <boost/beast/websocket/ssl.hpp>); `OnType` is called with the
// "type" of every message that has one.
template <typename NextLayer, typename OnType>
class ReferenceConnection
    : public std::enable_shared_from_this<ReferenceConnection<NextLayer, OnType>> {
  public:
    template <typename... Layer>
    ReferenceConnection(OnType onType, Layer&&... layer)
        : stream_(std::forward<Layer>(layer)...), onType_(std::move(onType)) {}

    void start() {
        if constexpr (requires(NextLayer & layer) { layer.next_layer(); }) {
            stream_.next_layer().async_handshake(
                boost::asio::ssl::stream_base::server,
                [self = this->shared_from_this()](boost::beast::error_code error) {
                    if (!error) {
                        self->accept();
                    }
                });
        } else {
            accept();
        }
    }

  private:
    void accept() {
        stream_.async_accept([self = this->shared_from_this()](boost::beast::error_code error) {
            if (!error) {
                self->read();
            }
        });
    }

    void read() {
        stream_.async_read(buffer_, [self = this->shared_from_this()](
                                        boost::beast::error_code error, std::size_t) {
            if (error) {
                return;
            }
            self->handle();
            self->read();
        });
    }

    void handle() {
        const auto data = buffer_.cdata();
        boost::system::error_code error;
        const auto message = boost::json::parse(
            std::string_view(static_cast<const char*>(data.data()), data.size()), error);
        buffer_.consume(buffer_.size());
        const auto* object = error ? nullptr : message.if_object();
        const auto* type = object == nullptr ? nullptr : object->if_contains("type");
        if (type != nullptr && type->is_string()) {
            onType_(std::string_view(type->get_string()));
        }
    }

    boost::beast::websocket::stream<NextLayer> stream_;
    boost::beast::flat_buffer buffer_;
    OnType onType_;
};

}  // namespace glideon::bench
