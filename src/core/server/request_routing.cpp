#include "core/server/request_routing.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "core/util/ascii.h"

namespace glideon {

std::optional<RequestTarget> parseRequestTarget(std::string_view target) {
    auto parsed = boost::urls::parse_uri_reference(target);
    if (!parsed) {
        return std::nullopt;
    }
    boost::urls::url url(*parsed);
    url.normalize_path();  // removes dot segments (RFC 3986, 5.2.4)

    RequestTarget result;
    result.path = std::string(url.encoded_path());
    if (result.path.empty()) {
        result.path = "/";
    }
    const auto params = url.params();
    if (const auto key = params.find("key"); key != params.end() && (*key).has_value) {
        result.key = std::string((*key).value);
    }
    return result;
}

Route chooseRoute(std::string_view path, std::string_view upgradeHeader) {
    if (path == pagePath) {
        return Route::Page;
    }
    if (path.starts_with(assetUrlPrefix)) {
        return Route::StaticAsset;
    }
    if (toLowerAscii(upgradeHeader) == "websocket") {
        return Route::WebSocket;
    }
    return Route::Banner;
}

}  // namespace glideon
