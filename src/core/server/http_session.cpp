/*
 * Drives one HTTP connection as a chain of asynchronous steps: handshake, read, route, send, then
 * the next read or the end. Each completion handler holds a shared pointer, so a pending operation
 * keeps the session alive. An abort may come between two steps, so the handlers look at the state
 * before they go on. Once a WebSocket upgrade has been handed over, the stream and the slot belong
 * to the new connection and this session must leave them alone.
 */
#include "core/server/http_session.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdint>
#include <string_view>

#include "core/log/guarded_call.h"
#include "core/server/content_type.h"
#include "core/server/request_routing.h"
#include "core/server/web_socket_connection.h"

namespace glideon {
namespace {
namespace http_session_limits {

// 16384 bytes; a longer header ends the read with header_limit, which answerBadRequest turns into
// its own status.
inline constexpr std::uint32_t header = 16 * 1024;
inline constexpr std::uint64_t body = 64 * 1024;
inline constexpr std::string_view bannerText = "Glideon WebSocket Server is running";

}  // namespace http_session_limits
}  // namespace

HttpSession::HttpSession(SessionByteStream stream, boost::beast::flat_buffer buffer,
                         std::weak_ptr<SessionHost> host, ConnectionSlot slot)
    : stream_(std::move(stream)),
      buffer_(std::move(buffer)),
      host_(std::move(host)),
      slot_(std::move(slot)) {}

// The returned pointer also keeps the host alive while the caller holds it. It is null after an
// abort or a hand-over even if the server still lives.
std::shared_ptr<SessionHost> HttpSession::liveHost() const {
    return state_ == State::Serving ? host_.lock() : nullptr;
}

// Does nothing on a second call or after a hand-over. The state changes before the socket closes,
// so the handlers that the closing completes find Aborted and stop.
void HttpSession::abort() {
    if (state_ == State::Serving) {
        state_ = State::Aborted;
        close();
    }
}

void HttpSession::run() {
    // A weak pointer, because a shared one would keep the session alive for as long as the
    // callback is stored.
    slot_->setEviction([session = weak_from_this()] {
        if (const auto live = session.lock()) {
            live->abort();
        }
    });
    // The handshake (none over plain TCP) has the time of a request.
    stream_.tcp().expires_after(requestTimeout);
    // buffer_ holds bytes already taken off the socket, possibly the start of a ClientHello, so
    // the handshake has to see them before it reads more.
    stream_.transport().handshake(
        buffer_, [self = shared_from_this()](boost::beast::error_code error) {
            if (!guardedCall("Error handling request: ", [&] { self->onHandshake(error); })) {
                self->close();
            }
        });
}

void HttpSession::onHandshake(boost::beast::error_code error) {
    if (state_ != State::Serving) {
        return;
    }
    if (error) {
        close();  // not TLS after all, no common cipher, or too slow
        return;
    }
    readRequest();
}

void HttpSession::readRequest() {
    namespace http = boost::beast::http;
    // answerBadRequest sends without passing through route, so a true left over from an earlier
    // HEAD would strip the body from its answer.
    headOnly_ = false;
    // A Beast parser serves one message only. buffer_ is kept, since it may already hold the start
    // of the next pipelined request.
    parser_.emplace();
    parser_->header_limit(http_session_limits::header);
    parser_->body_limit(http_session_limits::body);
    // Starts anew for each request, so it also bounds how long a kept-alive connection may sit
    // idle.
    stream_.tcp().expires_after(requestTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
            if (!guardedCall("Error handling request: ", [&] { self->onRequestRead(error); })) {
                self->close();
            }
        });
}

void HttpSession::onRequestRead(boost::beast::error_code error) {
    namespace http = boost::beast::http;
    if (state_ != State::Serving) {
        return;
    }
    // With these errors the peer has left, fallen silent or lost its socket, so there is nobody to
    // answer. What remains, such as a malformed or oversized request, gets a status below.
    if (error == http::error::end_of_stream || error == boost::beast::error::timeout ||
        error == boost::asio::error::operation_aborted || error == boost::asio::error::eof ||
        error == boost::asio::error::connection_reset || stream_.isCutOff(error)) {
        close();
        return;
    }
    if (error) {
        answerBadRequest(error);
        return;
    }
    if (liveHost() == nullptr) {
        close();
        return;
    }
    route(parser_->release());
}

void HttpSession::answerBadRequest(boost::beast::error_code error) {
    namespace http = boost::beast::http;
    // The request cannot be trusted any further: answer with a clear status and close.
    http::status status = http::status::bad_request;
    std::string reason = "Bad Request";
    if (error == http::error::header_limit) {
        status = http::status::request_header_fields_too_large;
        reason = "Request Header Fields Too Large";
    } else if (error == http::error::body_limit) {
        status = http::status::payload_too_large;
        reason = "Payload Too Large";
    }
    // The failed parse left no complete request, and makeResponse takes only the version (11 is
    // HTTP/1.1) and the keep-alive flag from one. Keep-alive is off because the start of a next
    // request can no longer be found; onSent then finishes the connection.
    HttpRequest placeholder{http::verb::get, "/", 11};
    placeholder.keep_alive(false);
    send(makeResponse(placeholder, status, plainTextContentType, reason));
}

// Needs a live host, which onRequestRead checks just before the call. Each path sends one answer
// or hands the socket over, and send starts the next read, so nothing may follow either.
void HttpSession::route(HttpRequest request) {
    namespace http = boost::beast::http;
    const auto host = liveHost();
    headOnly_ = request.method() == http::verb::head;
    const auto target = parseRequestTarget(request.target());
    if (!target) {
        request.keep_alive(false);
        send(makeResponse(request, http::status::bad_request, plainTextContentType, "Bad Request"));
        return;
    }
    // An empty content type leaves that header out. Keep-alive follows the request, so a refused
    // client may try again on the same connection.
    const auto forbidden = [&] { return makeResponse(request, http::status::forbidden, {}, {}); };
    const auto& peer = slot_->peer();

    // The routes that need the key: a refusal counts against the peer's budget; a socket that
    // showed the key is no longer evicted for a newcomer.
    const auto keyAccepted = [&] {
        // The refusal is sent here, so a caller that gets false only has to return.
        if (!host->checkKey(peer, target->key)) {
            send(forbidden());
            return false;
        }
        slot_->keyShown();
        return true;
    };

    switch (chooseRoute(target->path, request[http::field::upgrade])) {
        case Route::Page:
            if (keyAccepted()) {
                send(host->_handleWebRequest(request));
            }
            return;
        case Route::StaticAsset: {
            auto response = host->_handleStaticAssetRequest(request, target->path);
            // Read before the response is moved: within the call to send the two arguments would
            // be initialised in no fixed order. Only an ok answer counts as an asset, so a failed
            // write of an error status is not reported as an asset failure.
            const bool served = response.result() == http::status::ok;
            send(std::move(response), served);
            return;
        }
        case Route::CaCertificate:
            if (keyAccepted()) {
                send(host->_handleCaCertificateRequest(request));
            }
            return;
        case Route::SecureUrl:
            if (keyAccepted()) {
                send(host->_handleSecureUrlRequest(request));
            }
            return;
        case Route::WebSocket:
            if (keyAccepted()) {
                handOver(*host, std::move(request));
            }
            return;
        case Route::Banner:
            send(makeResponse(request, http::status::ok, htmlContentType,
                              std::string(http_session_limits::bannerText)));
            return;
    }
}

void HttpSession::handOver(SessionHost& host, HttpRequest request) {
    // Lifts the deadline set by readRequest, which would otherwise travel with the stream to the
    // WebSocket connection.
    stream_.tcp().expires_never();
    // The socket, and its place in the connection counts, move to the connection; from now
    // on `stop` closes the handshake instead of this session.
    auto connection =
        std::make_shared<StreamWebSocketConnection>(std::move(stream_), host_, std::move(*slot_));
    slot_.reset();
    // From here on close and abort do nothing. If a later line throws, the read handler still
    // calls close, which must not touch the moved stream.
    state_ = State::HandedOver;
    host.registerHandshake(connection);
    connection->accept(std::move(request));
}

void HttpSession::send(HttpResponse response, bool isStaticAsset) {
    namespace http = boost::beast::http;
    // The serializer refers to the response, and both must outlive the asynchronous write. They
    // are therefore built in place behind a shared pointer that the handler holds, with the
    // response declared first.
    struct Outgoing {
        explicit Outgoing(HttpResponse message)
            : response(std::move(message)), serializer(response) {}
        HttpResponse response;
        http::response_serializer<http::string_body> serializer;
    };
    auto outgoing = std::make_shared<Outgoing>(std::move(response));
    const auto onSent = [self = shared_from_this(), outgoing, isStaticAsset](
                            boost::beast::error_code error, std::size_t) {
        guardedCall("Error handling request: ", [&] {
            if (error) {
                // An answer cut off by `stop` is no failure of the asset.
                if (const auto host = self->liveHost(); host && isStaticAsset) {
                    host->assetAnswerFailed(error.message());
                }
                self->close();
                return;
            }
            // The answer went out, but an abort came meanwhile: no further request is read.
            if (self->state_ != State::Serving) {
                self->close();
                return;
            }
            if (!outgoing->response.keep_alive()) {
                self->finish();
                return;
            }
            // The next read starts only after the answer is written, so pipelined requests are
            // answered in order, one at a time.
            self->readRequest();
        });
    };
    // The answer gets a full period of its own, whatever the request used up.
    stream_.tcp().expires_after(requestTimeout);
    // A HEAD answer carries the headers of the GET answer (Content-Length included) only.
    if (headOnly_) {
        http::async_write_header(stream_, outgoing->serializer, onSent);
    } else {
        http::async_write(stream_, outgoing->serializer, onSent);
    }
}

void HttpSession::finish() {
    // The handler keeps the session alive until the end.
    stream_.transport().finish([self = shared_from_this()](boost::beast::error_code) {});
}

// After a hand-over stream_ is only a moved-from shell, so the call must leave it alone.
void HttpSession::close() {
    if (state_ == State::HandedOver) {
        return;
    }
    stream_.closeNow();
}

HttpResponse makeResponse(const HttpRequest& request, boost::beast::http::status status,
                          std::string_view contentType, std::string body) {
    namespace http = boost::beast::http;
    HttpResponse response{status, request.version()};
    if (!contentType.empty()) {
        response.set(http::field::content_type, contentType);
    }
    // Whether a Connection header is needed depends on the version, which the constructor has
    // already set.
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    // Derives Content-Length from the body, so it must follow the body's assignment: "Bad Request"
    // gives 11, an empty body 0.
    response.prepare_payload();
    return response;
}

}  // namespace glideon
