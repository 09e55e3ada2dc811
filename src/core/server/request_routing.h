#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glideon {

// A request target split into its normalised path and its "key" query parameter.
struct RequestTarget {
    std::string path;                // dot segments removed, still percent-encoded
    std::optional<std::string> key;  // decoded value of the first "key" parameter
};

// Parses an origin-form or absolute-form request target. Returns nothing when it is not a
// valid target.
std::optional<RequestTarget> parseRequestTarget(std::string_view target);

enum class Route { Page, StaticAsset, WebSocket, Banner };

inline constexpr std::string_view pagePath = "/web";
inline constexpr std::string_view assetUrlPrefix = "/web_assets/";

// The first matching rule wins: the exact page path, the asset prefix, then a WebSocket
// upgrade (header value compared case-insensitively), else the banner.
Route chooseRoute(std::string_view path, std::string_view upgradeHeader);

}  // namespace glideon
