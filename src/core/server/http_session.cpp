#include "core/server/http_session.h"

#include "core/server/http_session_impl.h"

namespace glideon {

template class HttpSession<boost::beast::tcp_stream>;

HttpResponse makeResponse(const HttpRequest& request, boost::beast::http::status status,
                          std::string_view contentType, std::string body) {
    namespace http = boost::beast::http;
    HttpResponse response{status, request.version()};
    if (!contentType.empty()) {
        response.set(http::field::content_type, contentType);
    }
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

}  // namespace glideon
