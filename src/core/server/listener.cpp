/*
 * Runs the accept loop of one listening TCP socket. The socket must be bound successfully before
 * the loop starts. Each completed accept leads to the next, directly or after a short timer wait.
 * Whichever is pending holds a shared pointer to the listener, and closing ends both.
 */
#include "core/server/listener.h"

#include <boost/asio/error.hpp>
#include <boost/asio/socket_base.hpp>
#include <chrono>

#include "core/log/guarded_call.h"
#include "core/platform/listen_socket.h"

namespace glideon {

bool isResourceExhaustion(const boost::system::error_code& error) {
    // The Asio names stand for EMFILE, ENOBUFS and ENOMEM here and for WSAEMFILE, WSAENOBUFS
    // and ERROR_OUTOFMEMORY on Windows; ENFILE has no Windows twin.
    return error == boost::asio::error::no_descriptors ||
           error == boost::asio::error::no_buffer_space || error == boost::asio::error::no_memory ||
           error == boost::system::errc::too_many_files_open_in_system ||
           error == boost::system::errc::not_enough_memory;
}

Listener::Listener(boost::asio::io_context& context, SocketHandler onSocket)
    : acceptor_(context), retryTimer_(context), onSocket_(std::move(onSocket)) {}

// Each step runs only if the ones before it succeeded, and the first error is returned.
std::error_code Listener::bind(const boost::asio::ip::tcp::endpoint& endpoint) {
    boost::system::error_code error;
    acceptor_.open(endpoint.protocol(), error);
    if (!error) {
        // Comes between open and bind, because socket options need an open socket and those that
        // govern binding must be set beforehand.
        error = platform::prepareListenSocket(acceptor_);
    }
    if (!error) {
        acceptor_.bind(endpoint, error);
    }
    if (!error) {
        acceptor_.listen(boost::asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        boost::system::error_code ignored;
        // Leaves the acceptor closed, so bind can be tried again; opening one that is still open
        // would fail.
        acceptor_.close(ignored);
    }
    return error;
}

void Listener::run() {
    accept();
}

void Listener::close() {
    boost::system::error_code ignored;
    retryTimer_.cancel();
    acceptor_.close(ignored);
}

// After binding to port 0 this is the port the system chose; it is 0 when there is no local
// endpoint to ask.
std::uint16_t Listener::port() const {
    boost::system::error_code error;
    const auto endpoint = acceptor_.local_endpoint(error);
    return error ? 0 : endpoint.port();
}

void Listener::accept() {
    acceptor_.async_accept([self = shared_from_this()](boost::system::error_code error,
                                                       boost::asio::ip::tcp::socket socket) {
        // An accept that completed just before close may still have its handler queued without an
        // error, so the open check is needed too.
        if (error == boost::asio::error::operation_aborted || !self->acceptor_.is_open()) {
            return;
        }
        if (error && !isResourceExhaustion(error)) {
            guardedCall("Error accepting connections: ", [&] { self->accept(); });
            return;
        }
        if (error) {
            // Limits the retries to about ten per second while the shortage lasts.
            self->retryTimer_.expires_after(std::chrono::milliseconds(100));
            self->retryTimer_.async_wait([self](boost::system::error_code waitError) {
                // If the timer fired just before close, accept runs once more on the closed
                // acceptor, and the open check in its handler ends the loop.
                if (!waitError) {
                    guardedCall("Error accepting connections: ", [&] { self->accept(); });
                }
            });
            return;
        }
        // Control frames are tiny and latency-bound: never hold them back for coalescing.
        boost::system::error_code ignored;
        socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        // Whatever one socket's hand-over throws must neither escape the loop nor stop
        // accepting.
        guardedCall("Error accepting a connection: ", [&] { self->onSocket_(std::move(socket)); });
        guardedCall("Error accepting connections: ", [&] { self->accept(); });
    });
}

}  // namespace glideon
