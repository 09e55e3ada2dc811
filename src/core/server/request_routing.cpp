#include "core/server/request_routing.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <vector>

#include "core/util/ascii.h"

namespace glideon {
namespace {

// RFC 3986, 5.2.4, over the path's segments; a segment counts as a dot segment when its
// decoded form is "." or "..". (Boost.URL 1.81's normalize_path keeps a leading "..".)
std::string removeDotSegments(const boost::urls::url_view& url) {
    std::vector<std::string> output;
    bool trailingSlash = false;
    for (const auto segment : url.encoded_segments()) {
        const std::string decoded = segment.decode();
        trailingSlash = decoded == "." || decoded == "..";
        if (decoded == "..") {
            if (!output.empty()) {
                output.pop_back();
            }
        } else if (decoded != ".") {
            output.emplace_back(segment);
        }
    }
    std::string path;
    for (const auto& segment : output) {
        path += "/" + segment;
    }
    if (path.empty() || trailingSlash) {
        path += "/";
    }
    return path;
}

}  // namespace

std::optional<RequestTarget> parseRequestTarget(std::string_view target) {
    auto parsed = boost::urls::parse_uri_reference(target);
    if (!parsed) {
        return std::nullopt;
    }
    const boost::urls::url_view url = *parsed;
    RequestTarget result;
    result.path = removeDotSegments(url);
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
