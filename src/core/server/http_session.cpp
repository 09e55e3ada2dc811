#include "core/server/http_session.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>

#include "core/log/guarded_call.h"
#include "core/server/content_type.h"
#include "core/server/request_routing.h"
#include "core/server/web_socket_connection.h"

namespace glideon {
namespace http = boost::beast::http;

namespace {

// A socket that has sent nothing yet is closed early, so that silent sockets cannot hold the
// places of the unproven ones for the whole header time (a browser sends its request at once).
constexpr auto firstBytesTimeout = std::chrono::seconds(5);
constexpr std::size_t firstReadSize = 1024;
constexpr auto idleTimeout = std::chrono::seconds(30);
constexpr std::uint32_t headerLimit = 16 * 1024;
constexpr std::uint64_t bodyLimit = 64 * 1024;

constexpr std::string_view bannerText = "Glideon WebSocket Server is running";

}  // namespace

HttpResponse makeResponse(const HttpRequest& request, http::status status,
                          std::string_view contentType, std::string body) {
    HttpResponse response{status, request.version()};
    if (!contentType.empty()) {
        response.set(http::field::content_type, contentType);
    }
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, std::weak_ptr<SessionHost> host,
                         ConnectionSlot slot)
    : stream_(std::move(socket)), host_(std::move(host)), slot_(std::move(slot)) {}

std::shared_ptr<SessionHost> HttpSession::liveHost() const {
    return state_ == State::Serving ? host_.lock() : nullptr;
}

void HttpSession::abort() {
    if (state_ == State::Serving) {
        state_ = State::Aborted;
        close();
    }
}

void HttpSession::run() {
    slot_->setEviction([session = weak_from_this()] {
        if (const auto live = session.lock()) {
            live->abort();
        }
    });
    awaitFirstBytes();
}

void HttpSession::awaitFirstBytes() {
    stream_.expires_after(firstBytesTimeout);
    stream_.async_read_some(buffer_.prepare(firstReadSize), [self = shared_from_this()](
                                                                boost::beast::error_code error,
                                                                std::size_t count) {
        if (!guardedCall("Error handling request: ", [&] { self->onFirstBytes(error, count); })) {
            self->close();
        }
    });
}

void HttpSession::onFirstBytes(boost::beast::error_code error, std::size_t count) {
    if (state_ != State::Serving) {
        return;
    }
    if (error) {
        close();  // timed out, or the peer left without a word
        return;
    }
    buffer_.commit(count);
    readRequest();
}

void HttpSession::readRequest() {
    headOnly_ = false;
    parser_.emplace();
    parser_->header_limit(headerLimit);
    parser_->body_limit(bodyLimit);
    stream_.expires_after(idleTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
            if (!guardedCall("Error handling request: ", [&] { self->onRequestRead(error); })) {
                self->close();
            }
        });
}

void HttpSession::onRequestRead(boost::beast::error_code error) {
    if (state_ != State::Serving) {
        return;
    }
    if (error == http::error::end_of_stream || error == boost::beast::error::timeout ||
        error == boost::asio::error::operation_aborted || error == boost::asio::error::eof ||
        error == boost::asio::error::connection_reset) {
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
    HttpRequest placeholder{http::verb::get, "/", 11};
    placeholder.keep_alive(false);
    send(makeResponse(placeholder, status, plainTextContentType, reason));
}

void HttpSession::route(HttpRequest request) {
    const auto host = liveHost();
    headOnly_ = request.method() == http::verb::head;
    const auto target = parseRequestTarget(request.target());
    if (!target) {
        request.keep_alive(false);
        send(makeResponse(request, http::status::bad_request, plainTextContentType, "Bad Request"));
        return;
    }
    const auto forbidden = [&] { return makeResponse(request, http::status::forbidden, {}, {}); };
    const auto& peer = slot_->peer();

    switch (chooseRoute(target->path, request[http::field::upgrade])) {
        case Route::Page:
            if (!host->checkKey(peer, target->key)) {
                send(forbidden());
                return;
            }
            slot_->keyShown();
            send(host->_handleWebRequest(request));
            return;
        case Route::StaticAsset: {
            auto response = host->_handleStaticAssetRequest(request, target->path);
            const bool served = response.result() == http::status::ok;
            send(std::move(response), served);
            return;
        }
        case Route::WebSocket: {
            if (!host->checkKey(peer, target->key)) {
                send(forbidden());
                return;
            }
            slot_->keyShown();
            handOver(*host, std::move(request));
            return;
        }
        case Route::Banner:
            send(makeResponse(request, http::status::ok, htmlContentType, std::string(bannerText)));
            return;
    }
}

void HttpSession::handOver(SessionHost& host, HttpRequest request) {
    stream_.expires_never();
    // The socket, and its place in the connection counts, move to the connection; from now
    // on `stop` closes the handshake instead of this session.
    auto connection =
        std::make_shared<WebSocketConnection>(std::move(stream_), host_, std::move(*slot_));
    slot_.reset();
    state_ = State::HandedOver;
    host.registerHandshake(connection);
    connection->accept(std::move(request));
}

void HttpSession::send(HttpResponse response, bool isStaticAsset) {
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
            if (!outgoing->response.keep_alive() || self->state_ != State::Serving) {
                self->close();
                return;
            }
            self->readRequest();
        });
    };
    stream_.expires_after(idleTimeout);
    // A HEAD answer carries the headers of the GET answer (Content-Length included) only.
    if (headOnly_) {
        http::async_write_header(stream_, outgoing->serializer, onSent);
    } else {
        http::async_write(stream_, outgoing->serializer, onSent);
    }
}

void HttpSession::close() {
    if (state_ == State::HandedOver) {
        return;
    }
    boost::beast::error_code ignored;
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    stream_.close();
}

}  // namespace glideon
