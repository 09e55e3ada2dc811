/*
 * Finds out from the first bytes of an accepted socket whether TLS or plain HTTP follows, then
 * passes the socket, the buffered bytes and the connection slot to a new session. Control runs
 * from the first read through optional TLS detection to the hand-over. Bytes read on the way have
 * left the socket, so the buffer must go along with it. Steps proceed only in the Waiting state,
 * and leaving that state is final.
 */
#include "core/server/incoming_connection.h"

#include <boost/beast/core/detect_ssl.hpp>
#include <chrono>

#include "core/log/guarded_call.h"
#include "core/server/http_session.h"
#include "core/server/session_byte_stream.h"
#include "core/server/tls_session.h"

namespace glideon {

namespace {

constexpr auto firstBytesTimeout = std::chrono::seconds(5);
// An upper bound, not a minimum: the read completes with whatever has arrived.
constexpr std::size_t firstReadSize = 1024;

}  // namespace

IncomingConnection::IncomingConnection(boost::asio::ip::tcp::socket socket,
                                       std::weak_ptr<SessionHost> host, ConnectionSlot slot)
    : stream_(std::move(socket)), host_(std::move(host)), slot_(std::move(slot)) {}

void IncomingConnection::abort() {
    if (state_ == State::Waiting) {
        state_ = State::Aborted;
        close();
    }
}

void IncomingConnection::close() {
    closeTcpNow(stream_);
}

void IncomingConnection::run() {
    slot_->setEviction([connection = weak_from_this()] {
        if (const auto live = connection.lock()) {
            live->abort();
        }
    });
    stream_.expires_after(firstBytesTimeout);
    stream_.async_read_some(buffer_.prepare(firstReadSize), [self = shared_from_this()](
                                                                boost::beast::error_code error,
                                                                std::size_t count) {
        if (!guardedCall("Error handling request: ", [&] { self->onFirstBytes(error, count); })) {
            self->abort();
        }
    });
}

void IncomingConnection::onFirstBytes(boost::beast::error_code error, std::size_t count) {
    if (state_ != State::Waiting) {
        return;
    }
    if (error) {
        abort();  // timed out, or the peer left without a word
        return;
    }
    // prepare only lent writable space; commit makes the bytes readable. If 200 of the 1024 were
    // filled, 200 become visible.
    buffer_.commit(count);
    const auto host = host_.lock();
    // A vanished host takes this way too, and onDetected then aborts.
    if (host == nullptr || host->tlsContext() == nullptr) {
        onDetected({}, false);  // without TLS every connection is plain HTTP
        return;
    }
    // Usually decided by the bytes at hand; a ClientHello cut short gets the request time.
    stream_.expires_after(requestTimeout);
    // Looks at the buffered bytes first, reads more only while undecided, and consumes nothing, so
    // the session still finds the whole ClientHello.
    boost::beast::async_detect_ssl(
        stream_, buffer_,
        [self = shared_from_this()](boost::beast::error_code detectError, bool isTls) {
            if (!guardedCall("Error handling request: ",
                             [&] { self->onDetected(detectError, isTls); })) {
                self->abort();
            }
        });
}

void IncomingConnection::onDetected(boost::beast::error_code error, bool isTls) {
    if (state_ != State::Waiting) {
        return;
    }
    if (error) {
        abort();
        return;
    }
    const auto host = host_.lock();
    if (host == nullptr) {
        abort();
        return;
    }
    auto context = isTls ? host->tlsContext() : nullptr;
    // Set before anything is moved out, so a later abort, by eviction or by the server, leaves the
    // moved stream alone.
    state_ = State::HandedOver;
    auto slot = std::move(*slot_);
    slot_.reset();
    if (context != nullptr) {
        startSession(makeTlsSession(std::move(stream_), std::move(buffer_), host_, std::move(slot),
                                    std::move(context)));
    } else {
        startSession(std::make_shared<HttpSession>(plainSessionStream(std::move(stream_)),
                                                   std::move(buffer_), host_, std::move(slot)));
    }
}

void IncomingConnection::startSession(std::shared_ptr<ServerSession> session) {
    if (const auto host = host_.lock()) {
        // Registered before it runs, so the host knows the session before its first operation
        // starts.
        host->registerSession(session);
    }
    session->run();
}

}  // namespace glideon
