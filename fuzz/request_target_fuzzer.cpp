// The request-target split: Boost.URL's parse, our dot-segment removal, the "key" parameter
// and the route and asset key chosen from the path.
//
// Properties, for any target that parses: the path is absolute and holds no segment that
// decodes to "." or ".."; removing dot segments again changes nothing; a path routed to the
// assets names a key that stays inside the phone client's folder of the bundle, however it is
// read. For any bytes K: the target "/web?key=" followed by K percent-encoded parses to the
// page path with K as its key, also when other parameters and a second "key" surround it.
#include <algorithm>
#include <boost/url/parse_path.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/server/request_routing.h"
#include "fuzz_check.h"

namespace glideon::fuzzing {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Percent-decodes a segment of a parsed path, where every '%' starts a valid escape.
std::string decoded(std::string_view segment) {
    std::string text;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && hexDigit(segment[i + 1]) >= 0 &&
            hexDigit(segment[i + 2]) >= 0) {
            text.push_back(
                static_cast<char>(hexDigit(segment[i + 1]) * 16 + hexDigit(segment[i + 2])));
            i += 2;
        } else {
            text.push_back(segment[i]);
        }
    }
    return text;
}

bool isDotSegment(std::string_view segment) {
    const std::string text = decoded(segment);
    return text == "." || text == "..";
}

// True when no '/'-separated part of `path` is a dot segment, as it stands or decoded.
bool hasNoDotSegment(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (isDotSegment(path.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::string percentEncodedBytes(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += '%';
        text += hex[byte >> 4];
        text += hex[byte & 0x0F];
    }
    return text;
}

void checkTarget(std::string_view target) {
    const auto parsed = parseRequestTarget(target);
    if (!parsed) {
        return;
    }
    const std::string& path = parsed->path;
    require(path.starts_with('/'), "the path is absolute");
    require(hasNoDotSegment(path), "no dot segment is left");

    const auto again = boost::urls::parse_path(path);
    require(again.has_value(), "the path parses as a path");
    require(removeDotSegments(*again) == path, "removing dot segments is idempotent");

    if (chooseRoute(path, "") == Route::StaticAsset) {
        const std::string key = assetKeyForPath(path);
        require(key.starts_with(assetFolderKey), "an asset key lies in the client's folder");
        require(hasNoDotSegment(key), "an asset key holds no dot segment");
        const auto normal = std::filesystem::path(key).lexically_normal().generic_string();
        require(normal.starts_with(assetFolderKey.substr(0, assetFolderKey.size() - 1)),
                "an asset key read as a file path stays in the client's folder");
    }
}

void checkKey(std::string_view key) {
    const std::string encoded = percentEncodedBytes(key);
    for (const std::string& target :
         {"/web?key=" + encoded, "/./web?x=1&key=" + encoded + "&key=other"}) {
        const auto parsed = parseRequestTarget(target);
        require(parsed.has_value(), "a target with an encoded key parses");
        require(parsed->path == pagePath, "the page path survives a query");
        require(parsed->key == std::string(key), "the first key comes back decoded");
    }
}

}  // namespace
}  // namespace glideon::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    glideon::fuzzing::checkTarget(input);
    glideon::fuzzing::checkKey(input);
    return 0;
}
