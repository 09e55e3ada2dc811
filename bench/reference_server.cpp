// The floor that the benchmarks compare Glideon with: what any server on our stack must do
// for a control connection and nothing more. One thread, one io_context; it accepts every
// WebSocket upgrade (no key, no limits, no keep-alive pings) and reads each connection in a
// loop, parsing every message with Boost.JSON and looking at its "type". "mouse_move"
// messages are counted; any other type ends a run and prints "frames N", the count since the
// previous run, on standard output.
//
//   glideon_reference_server [PORT]     (default 8080)
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

std::uint64_t framesSinceLastRun = 0;

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    explicit Connection(tcp::socket socket) : stream_(std::move(socket)) {}

    void start() {
        stream_.async_accept([self = shared_from_this()](boost::beast::error_code error) {
            if (!error) {
                self->read();
            }
        });
    }

  private:
    void read() {
        stream_.async_read(
            buffer_, [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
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
        if (type == nullptr || !type->is_string()) {
            return;
        }
        if (type->get_string() == "mouse_move") {
            ++framesSinceLastRun;
            return;
        }
        std::printf("frames %llu\n", static_cast<unsigned long long>(framesSinceLastRun));
        std::fflush(stdout);
        framesSinceLastRun = 0;
    }

    websocket::stream<tcp::socket> stream_;
    boost::beast::flat_buffer buffer_;
};

void accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](boost::system::error_code error, tcp::socket socket) {
        if (!error) {
            std::make_shared<Connection>(std::move(socket))->start();
        }
        accept(acceptor);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const auto port = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 8080);
    // A thousand clients need more descriptors than the usual soft limit of 1,024.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    asio::io_context context(1);
    tcp::acceptor acceptor(context);
    const tcp::endpoint endpoint(tcp::v4(), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    accept(acceptor);
    context.run();
    return 0;
}
