#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <memory>
#include <optional>

#include "core/server/connection_limits.h"
#include "core/server/http_message.h"
#include "core/server/session_host.h"

namespace glideon {

// One HTTP connection: reads requests one after another with a fresh parser each, routes
// them, and hands a WebSocket upgrade over to a WebSocketConnection.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(boost::asio::ip::tcp::socket socket, std::weak_ptr<SessionHost> host,
                ConnectionSlot slot);
    void run();
    // Closes the connection for good, whatever it is doing (the server stopped).
    void abort();

  private:
    enum class State {
        Serving,     // reads requests and answers them
        HandedOver,  // the socket went to a WebSocket connection
        Aborted,     // the server stopped it
    };

    void awaitFirstBytes();
    void onFirstBytes(boost::beast::error_code error, std::size_t count);
    void readRequest();
    void onRequestRead(boost::beast::error_code error);
    void answerBadRequest(boost::beast::error_code error);
    void route(HttpRequest request);
    void send(HttpResponse response, bool isStaticAsset = false);
    void close();
    void handOver(SessionHost& host, HttpRequest request);
    // The host while this session still serves requests and the server lives.
    std::shared_ptr<SessionHost> liveHost() const;

    boost::beast::tcp_stream stream_;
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

}  // namespace glideon
