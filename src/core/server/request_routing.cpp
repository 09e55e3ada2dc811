#include "core/server/request_routing.h"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <vector>

#include "core/util/ascii.h"

namespace glideon {
namespace {

// What Boost.URL 1.81 is given. It runs past the end of a target when it looks for a
// parameter after an empty query before a fragment ("/web?#", boostorg/url#864), and it fails
// an assertion, where assertions are compiled in, on a scheme without an authority followed by
// an empty path or a byte no path may hold ("http:?", "t:]", boostorg/url#665). So a target
// may hold only RFC 3986's characters less "#" (a target never carries a fragment, RFC 7230,
// 5.3), and a scheme must be followed by an authority, as in every HTTP URI.
bool isSafeForBoostUrl(std::string_view target) {
    constexpr std::string_view marks = "-._~:/?[]@!$&'()*+,;=%";
    const bool uriCharacters = std::all_of(target.begin(), target.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               marks.find(c) != std::string_view::npos;
    });
    // A ':' before any '/' or '?' ends a scheme (a relative reference cannot hold one there).
    const auto colon = target.find(':');
    const bool scheme = colon != std::string_view::npos && colon < target.find_first_of("/?");
    return uriCharacters && (!scheme || target.substr(colon + 1).starts_with("//"));
}

}  // namespace

// Boost.URL 1.81's normalize_path keeps a leading "..", hence our own.
std::string removeDotSegments(boost::urls::segments_encoded_view segments) {
    std::vector<std::string> output;
    bool trailingSlash = false;
    for (const auto segment : segments) {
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

std::optional<RequestTarget> parseRequestTarget(std::string_view target) {
    if (!isSafeForBoostUrl(target)) {
        return std::nullopt;
    }
    auto parsed = boost::urls::parse_uri_reference(target);
    if (!parsed) {
        return std::nullopt;
    }
    const boost::urls::url_view url = *parsed;
    RequestTarget result;
    result.path = removeDotSegments(url.encoded_segments());
    const auto params = url.params();
    if (const auto key = params.find("key"); key != params.end() && (*key).has_value) {
        result.key = std::string((*key).value);
    }
    return result;
}

std::string assetKeyForPath(std::string_view path) {
    return std::string(assetFolderKey) + std::string(path.substr(assetUrlPrefix.size()));
}

Route chooseRoute(std::string_view path, std::string_view upgradeHeader) {
    if (path == pagePath) {
        return Route::Page;
    }
    if (path.starts_with(assetUrlPrefix)) {
        return Route::StaticAsset;
    }
    if (path == caCertificatePath) {
        return Route::CaCertificate;
    }
    if (path == secureUrlPath) {
        return Route::SecureUrl;
    }
    if (toLowerAscii(upgradeHeader) == "websocket") {
        return Route::WebSocket;
    }
    return Route::Banner;
}

}  // namespace glideon
