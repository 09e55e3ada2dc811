#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <memory>
#include <optional>

#include "core/server/connection_limits.h"
#include "core/server/http_message.h"
#include "core/server/server_session.h"
#include "core/server/session_byte_stream.h"
#include "core/server/session_host.h"

namespace glideon {

// One HTTP connection (plain TCP or TLS): reads requests one after another with a fresh
// parser each, routes them, and hands a WebSocket upgrade over to a WebSocket connection over
// the same stream. The bytes already read from the socket come with it.
class HttpSession final : public ServerSession, public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(SessionByteStream stream, boost::beast::flat_buffer buffer,
                std::weak_ptr<SessionHost> host, ConnectionSlot slot);
    void run() override;
    void abort() override;

  private:
    enum class State {
        Serving,     // reads requests and answers them
        HandedOver,  // the socket went to a WebSocket connection
        Aborted,     // the server stopped it
    };

    void onHandshake(boost::beast::error_code error);
    void readRequest();
    void onRequestRead(boost::beast::error_code error);
    void answerBadRequest(boost::beast::error_code error);
    void route(HttpRequest request);
    void send(HttpResponse response, bool isStaticAsset = false);
    // Ends the connection after its last answer.
    void finish();
    void close();
    void handOver(SessionHost& host, HttpRequest request);
    // The host while this session still serves requests and the server lives.
    std::shared_ptr<SessionHost> liveHost() const;

    SessionByteStream stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::weak_ptr<SessionHost> host_;
    std::optional<ConnectionSlot> slot_;
    bool headOnly_ = false;  // of the request being answered
    State state_ = State::Serving;
};

// Small builders shared by the server's answers.
HttpResponse makeResponse(const HttpRequest& request, boost::beast::http::status status,
                          std::string_view contentType, std::string body);

// How long a request may take to arrive (its headers and body), and a TLS handshake too.
inline constexpr auto requestTimeout = std::chrono::seconds(30);

}  // namespace glideon
