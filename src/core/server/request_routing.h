#pragma once

#include <boost/url/segments_encoded_view.hpp>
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

// RFC 3986, 5.2.4, over a path's segments: the absolute path that is left, still
// percent-encoded. A segment counts as a dot segment when its decoded form is "." or "..".
std::string removeDotSegments(boost::urls::segments_encoded_view segments);

enum class Route { Page, StaticAsset, CaCertificate, SecureUrl, WebSocket, Banner };

inline constexpr std::string_view pagePath = "/web";
inline constexpr std::string_view assetUrlPrefix = "/web_assets/";
inline constexpr std::string_view assetFolderKey = "assets/web_assets/";
// The local certificate authority, for a phone to trust once.
inline constexpr std::string_view caCertificatePath = "/ca.crt";
// Which https URL serves the page for the host the phone used (JSON).
inline constexpr std::string_view secureUrlPath = "/secure_url";

// The bundle key that an asset route's path (one that starts with the asset prefix) names:
// the rest of the path, still percent-encoded, under the phone client's folder.
std::string assetKeyForPath(std::string_view path);

// The first matching rule wins: the exact page path, the asset prefix, the exact CA
// certificate and secure URL paths, then a WebSocket upgrade (header value compared
// case-insensitively), else the banner.
Route chooseRoute(std::string_view path, std::string_view upgradeHeader);

}  // namespace glideon
