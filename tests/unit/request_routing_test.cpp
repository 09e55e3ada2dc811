/*
 * Checks the pure functions behind request handling against fixed inputs: splitting a target into
 * path and key, choosing a route from a path and an upgrade token, naming an asset's content type,
 * and comparing secrets. The tests share no state and need no server.
 */
#include "core/server/request_routing.h"

#include <gtest/gtest.h>

#include "core/server/content_type.h"
#include "core/util/constant_time.h"

namespace glideon {
namespace {

// The key is optional because absent and empty differ: "/web?key" yields no key, "/web?key=" an
// empty one.
struct TargetCase {
    std::string target;
    std::string path;
    std::optional<std::string> key;
};

// Percent escapes are decoded before dot segments are removed, so "%2e%2e" climbs like "..". In
// "/web_assets/../../etc/passwd" the first ".." removes web_assets and the second finds nothing
// above the root, so the result has lost its asset prefix. With two keys the first one counts.
TEST(RequestTarget, SplitsPathAndKeyAndRemovesDotSegments) {
    const std::vector<TargetCase> cases{
        {"/web?key=abc", "/web", "abc"},
        {"/web", "/web", std::nullopt},
        {"/web?other=1&key=a%20b&key=second", "/web", "a b"},
        {"/web?key", "/web", std::nullopt},
        {"/web?key=", "/web", ""},
        {"/a/../web?key=k", "/web", "k"},
        {"/web_assets/./app.js?v=2", "/web_assets/app.js", std::nullopt},
        {"/web_assets/../../etc/passwd", "/etc/passwd", std::nullopt},
        {"/web_assets/%2e%2e/logo.png", "/logo.png", std::nullopt},
        {"/WEB", "/WEB", std::nullopt},
        {"http://host:8080/web?key=k", "/web", "k"},
        {"/a/b/../../..", "/", std::nullopt},
        {"/web/.", "/web/", std::nullopt},
        {"/web/", "/web/", std::nullopt},
        {"/", "/", std::nullopt},
        {"*", "/*", std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto parsed = parseRequestTarget(testCase.target);
        // Ends the test on a refusal, since the next checks dereference the result.
        ASSERT_TRUE(parsed.has_value()) << testCase.target;
        EXPECT_EQ(parsed->path, testCase.path) << testCase.target;
        EXPECT_EQ(parsed->key, testCase.key) << testCase.target;
    }
    // A broken percent escape refuses the whole target instead of passing on as literal text.
    EXPECT_FALSE(parseRequestTarget("/web?key=%zz").has_value());
    EXPECT_FALSE(parseRequestTarget("/a b").has_value());
    // Refused before Boost.URL reads them: bytes outside RFC 3986's characters, a fragment, a
    // scheme without an authority. Boost.URL 1.81 overran the target on "/web?#" and failed
    // assertions on "t:\x85", "t:]" and "http:?" (found by fuzzing).
    for (const std::string target : {"t:\x85", "t:]", "http:?", "t:a", "/web?#", "/web?key=k#f",
                                     "A:\\\\", "/web?key=\xC3\xA9", "/a\"b", "/{x}"}) {
        EXPECT_FALSE(parseRequestTarget(target).has_value()) << target;
    }
}

// The page, asset, certificate and secure URL paths are matched before the upgrade token, so
// "/web" stays a page even with "websocket". Paths are case-sensitive, the token is not. The asset
// prefix includes its final slash, which is why "/web_assets" gets the banner.
TEST(Routing, FirstMatchingRuleWins) {
    EXPECT_EQ(chooseRoute("/web", ""), Route::Page);
    EXPECT_EQ(chooseRoute("/web", "websocket"), Route::Page);
    EXPECT_EQ(chooseRoute("/web_assets/x.js", "websocket"), Route::StaticAsset);
    EXPECT_EQ(chooseRoute("/web_assets/", ""), Route::StaticAsset);
    EXPECT_EQ(chooseRoute("/ca.crt", ""), Route::CaCertificate);
    EXPECT_EQ(chooseRoute("/ca.crt", "websocket"), Route::CaCertificate);
    EXPECT_EQ(chooseRoute("/secure_url", ""), Route::SecureUrl);
    EXPECT_EQ(chooseRoute("/web_assets/ca.crt", ""), Route::StaticAsset);
    EXPECT_EQ(chooseRoute("/CA.CRT", ""), Route::Banner);
    EXPECT_EQ(chooseRoute("/", "WebSocket"), Route::WebSocket);
    EXPECT_EQ(chooseRoute("/anything", "WEBSOCKET"), Route::WebSocket);
    EXPECT_EQ(chooseRoute("/", "h2c"), Route::Banner);
    EXPECT_EQ(chooseRoute("/web/", ""), Route::Banner);
    EXPECT_EQ(chooseRoute("/WEB", ""), Route::Banner);
    EXPECT_EQ(chooseRoute("/web_assets", ""), Route::Banner);
}

// The dot belongs to the ending, so a file named "js" has no known type. Unlisted endings, html
// and json among them, fall back to application/octet-stream.
TEST(ContentType, ByCaseSensitiveEnding) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"icon.svg", "image/svg+xml"},
        {"logo.png", "image/png"},
        {"photo.jpg", "image/jpeg"},
        {"photo.jpeg", "image/jpeg"},
        {"app.js", "application/javascript"},
        {"module.mjs", "application/javascript"},
        {"style.css", "text/css"},
        {"APP.JS", "application/octet-stream"},
        {"data.json", "application/octet-stream"},
        {"page.html", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"js", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(contentTypeForAsset(name), type) << name;
    }
}

TEST(ConstantTimeEquals, ComparesWholeSecrets) {
    EXPECT_TRUE(constantTimeEquals("0d4704a3", "0d4704a3"));
    EXPECT_TRUE(constantTimeEquals("", ""));
    EXPECT_FALSE(constantTimeEquals("0d4704a3", "0d4704a4"));
    // A common prefix is not enough, whichever side is shorter.
    EXPECT_FALSE(constantTimeEquals("0d4704a3", "0d4704a"));
    EXPECT_FALSE(constantTimeEquals("0d4704a", "0d4704a3"));
    EXPECT_FALSE(constantTimeEquals("", "0d4704a3"));
    // The explicit length keeps the NUL inside the string. A comparison that stopped there would
    // see "ab" on both sides.
    EXPECT_FALSE(constantTimeEquals(std::string("ab\0c", 4), "ab"));
}

}  // namespace
}  // namespace glideon
