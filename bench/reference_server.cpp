// The floor that the system benchmark compares Glideon with (reference_connection.h), as a
// program: one thread, one io_context, every connection accepted. "mouse_move" messages are
// counted; any other type ends a run and prints "frames N", the count since the previous run,
// on standard output.
//
//   glideon_reference_server [PORT]     (default 8080)
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "reference_connection.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::uint64_t framesSinceLastRun = 0;

void countOrReport(std::string_view type) {
    if (type == "mouse_move") {
        ++framesSinceLastRun;
        return;
    }
    std::printf("frames %llu\n", static_cast<unsigned long long>(framesSinceLastRun));
    std::fflush(stdout);
    framesSinceLastRun = 0;
}

using Connection = glideon::bench::ReferenceConnection<tcp::socket, void (*)(std::string_view)>;

void accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](boost::system::error_code error, tcp::socket socket) {
        if (!error) {
            std::make_shared<Connection>(&countOrReport, std::move(socket))->start();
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
