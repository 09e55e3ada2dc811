/*
 * Checks which answer each request target gets: the page, a static asset, the banner or a refusal,
 * along with content type, body and caching. The cases form a table that a parameterized test
 * sends one by one to a single server shared by the suite, with a small in-memory asset map behind
 * it. No case completes a WebSocket handshake, so the client count must stay at zero throughout. A
 * separate test starts its own server and fixes the log lines of page and asset requests.
 */
#include <gtest/gtest.h>

#include "support/beast_client.h"
#include "support/log_capture.h"
#include "support/running_server.h"

namespace glideon {
namespace {

using testing::httpRequest;

// Contains letters so that the upper-case variant in the table can show that the comparison is
// case-sensitive.
const std::string key = "0a1b2c3d";

const AssetMap& fixtureAssets() {
    // Static because the server options keep a pointer to the map, which has to outlive each
    // server using it. The PNG entry gives its length of 6 because its data contains a NUL, where
    // a plain literal would end. The logo lies outside web_assets, so a path escaping that folder
    // would have something to find.
    static const AssetMap assets{
        {"assets/web_assets/index.html", "<html>remote</html>"},
        {"assets/web_assets/app.js", "export const app = 1;"},
        {"assets/web_assets/module.mjs", "export default 2;"},
        {"assets/web_assets/LOUD.JS", "shout"},
        {"assets/web_assets/style.css", "body{}"},
        {"assets/web_assets/icon.svg", "<svg/>"},
        {"assets/web_assets/pic.png", std::string_view("\x89PNG\0\1", 6)},
        {"assets/web_assets/pic.jpg", "jpg"},
        {"assets/web_assets/pic.jpeg", "jpeg"},
        {"assets/web_assets/data.json", "{}"},
        {"assets/web_assets/other.html", "<p>"},
        {"assets/web_assets/sub/deep.css", "a{}"},
        {"assets/logo.png", "outside the web folder"},
    };
    return assets;
}

// One request and its expected answer. An empty `cacheControl` means that the header is absent or
// empty.
struct RouteCase {
    // Also becomes the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    std::string target;
    std::map<std::string, std::string> headers;
    int status;
    std::string contentType;  // "" means no content type header
    std::string body;
    std::string cacheControl;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RouteCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

const std::string html = "text/html; charset=utf-8";
const std::string plain = "text/plain; charset=utf-8";
const std::string banner = "Glideon WebSocket Server is running";
const std::string cached = "public, max-age=3600";
// This header alone marks a request as an upgrade, which is enough for the key check. The rest of
// the handshake is missing, so with the right key the answer is 400, as in
// invalid_handshake_gets_400.
const std::map<std::string, std::string> upgrade{{"Upgrade", "websocket"}};

// Paths match exactly and by case, and unknown ones get the banner. Dot segments, encoded or not,
// are resolved before routing: /web_assets/%2e%2e/logo.png becomes /logo.png and ends at the
// banner, while /web_assets/../web is the page. The key is checked before the TLS state, so
// /ca.crt gives 403 without a key and 404 with it. The content type follows the file ending in
// lower case, which makes LOUD.JS an octet stream.
std::vector<RouteCase> routeCases() {
    return {
        {"page_with_key", "/web?key=" + key, {}, 200, html, "<html>remote</html>", ""},
        {"page_key_among_others", "/web?x=1&key=" + key, {}, 200, html, "<html>remote</html>", ""},
        {"page_after_dot_segments",
         "/web_assets/../web?key=" + key,
         {},
         200,
         html,
         "<html>remote</html>",
         ""},
        {"page_without_key", "/web", {}, 403, "", "", ""},
        {"page_with_wrong_key", "/web?key=0a1b2c3e", {}, 403, "", "", ""},
        {"page_with_key_prefix", "/web?key=0a1b2c3", {}, 403, "", "", ""},
        {"page_key_is_case_sensitive", "/web?key=0A1B2C3D", {}, 403, "", "", ""},
        {"upgrade_to_page_is_a_page", "/web?key=" + key, upgrade, 200, html, "<html>remote</html>",
         ""},
        {"trailing_slash_is_banner", "/web/", {}, 200, html, banner, ""},
        {"upper_case_is_banner", "/WEB?key=" + key, {}, 200, html, banner, ""},
        {"root_is_banner", "/", {}, 200, html, banner, ""},
        {"asset_folder_without_slash_is_banner", "/web_assets", {}, 200, html, banner, ""},
        {"empty_asset_name", "/web_assets/", {}, 404, plain, "File not found", ""},
        {"missing_asset", "/web_assets/nothing.js", {}, 404, plain, "File not found", ""},
        {"javascript",
         "/web_assets/app.js",
         {},
         200,
         "application/javascript",
         "export const app = 1;",
         cached},
        {"query_on_asset_ignored",
         "/web_assets/app.js?v=2",
         {},
         200,
         "application/javascript",
         "export const app = 1;",
         cached},
        {"module_javascript",
         "/web_assets/module.mjs",
         {},
         200,
         "application/javascript",
         "export default 2;",
         cached},
        {"upper_case_js",
         "/web_assets/LOUD.JS",
         {},
         200,
         "application/octet-stream",
         "shout",
         cached},
        {"css", "/web_assets/style.css", {}, 200, "text/css", "body{}", cached},
        {"svg", "/web_assets/icon.svg", {}, 200, "image/svg+xml", "<svg/>", cached},
        {"png", "/web_assets/pic.png", {}, 200, "image/png", std::string("\x89PNG\0\1", 6), cached},
        {"jpg", "/web_assets/pic.jpg", {}, 200, "image/jpeg", "jpg", cached},
        {"jpeg", "/web_assets/pic.jpeg", {}, 200, "image/jpeg", "jpeg", cached},
        {"json", "/web_assets/data.json", {}, 200, "application/octet-stream", "{}", cached},
        {"html_asset",
         "/web_assets/other.html",
         {},
         200,
         "application/octet-stream",
         "<p>",
         cached},
        {"nested_asset", "/web_assets/sub/deep.css", {}, 200, "text/css", "a{}", cached},
        {"asset_needs_no_key_and_ignores_upgrade", "/web_assets/style.css", upgrade, 200,
         "text/css", "body{}", cached},
        {"dot_segments_cannot_leave_the_folder",
         "/web_assets/../logo.png",
         {},
         200,
         html,
         banner,
         ""},
        {"encoded_dots_cannot_leave_the_folder",
         "/web_assets/%2e%2e/logo.png",
         {},
         200,
         html,
         banner,
         ""},
        {"dots_inside_asset_folder",
         "/web_assets/sub/../app.js",
         {},
         200,
         "application/javascript",
         "export const app = 1;",
         cached},
        // The CA certificate asks for the key like the page; without TLS there is none.
        {"ca_certificate_without_tls",
         "/ca.crt?key=" + key,
         {},
         404,
         plain,
         "No CA certificate: the secure connection (HTTPS) is off",
         ""},
        {"ca_certificate_without_key", "/ca.crt", {}, 403, "", "", ""},
        {"secure_url_without_tls",
         "/secure_url?key=" + key,
         {},
         404,
         plain,
         "The secure connection (HTTPS) is off",
         ""},
        {"secure_url_without_key", "/secure_url", {}, 403, "", "", ""},
        {"ca_certificate_with_wrong_key", "/ca.crt?key=0a1b2c3e", {}, 403, "", "", ""},
        {"upgrade_without_key", "/", upgrade, 403, "", "", ""},
        {"upgrade_with_wrong_key", "/?key=nope", upgrade, 403, "", "", ""},
        {"invalid_handshake_gets_400", "/?key=" + key, {{"Upgrade", "WebSocket"}}, 400, "", "", ""},
        {"other_upgrade_is_banner", "/?key=" + key, {{"Upgrade", "h2c"}}, 200, html, banner, ""},
    };
}

// Starts one server for the whole suite instead of one per case; the requests change nothing that
// a later case relies on.
class ServerRoutes : public ::testing::TestWithParam<RouteCase> {
  protected:
    static void SetUpTestSuite() {
        WebSocketServerOptions options;
        options.assets = &fixtureAssets();
        server = new testing::RunningServer(key, options);
        // Stops the suite here with the start error instead of letting each case fail to connect.
        ASSERT_FALSE(server->startError());
    }
    static void TearDownTestSuite() {
        delete server;
        // Leaves no dangling pointer, and a repeated run sets up a new server.
        server = nullptr;
    }
    static testing::RunningServer* server;
};

testing::RunningServer* ServerRoutes::server = nullptr;

TEST_P(ServerRoutes, AnswersAsRouted) {
    const auto& expected = GetParam();
    const auto result = httpRequest(server->port(), expected.target, expected.headers);
    EXPECT_EQ(result.status, expected.status);
    // For a 400 the table leaves type and body empty because they are not fixed here; status and
    // cache header are still compared.
    if (expected.status != 400) {
        EXPECT_EQ(result.contentType, expected.contentType);
        EXPECT_EQ(result.body, expected.body);
    }
    EXPECT_EQ(result.cacheControl, expected.cacheControl);
    EXPECT_EQ(server->clientCount(), 0U);
}

// gtest would otherwise number the cases; the names let a single one be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Routes, ServerRoutes, ::testing::ValuesIn(routeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerLog, PageAndAssetRequestsAreLogged) {
    WebSocketServerOptions options;
    options.assets = &fixtureAssets();
    testing::RunningServer server(key, options);
    // Installed after the server has started, so its start-up lines stay out of the exact
    // comparison below.
    testing::LogCapture log;
    httpRequest(server.port(), "/web?key=" + key);
    httpRequest(server.port(), "/web_assets/style.css");
    httpRequest(server.port(), "/web_assets/gone.png");
    httpRequest(server.port(), "/web");
    // The sizes are those of the fixture's assets: <html>remote</html> has 19 bytes and body{} has
    // 6. Each request is answered before the next is sent, which fixes the order.
    const std::vector<std::string> expected{
        "Loading HTML file from assets/web_assets/index.html",
        "HTML file loaded successfully, size: 19 bytes",
        "Loading static asset: assets/web_assets/style.css",
        "Static asset loaded successfully, size: 6 bytes",
        "Loading static asset: assets/web_assets/gone.png",
        "Error handling static asset request: asset not found: assets/web_assets/gone.png",
    };
    auto lines = log.lines();
    // The two extra lines are the stack trace of the missing asset and the refusal of the page
    // without a key. They come last, so they are checked and removed from the end, the refusal
    // first.
    ASSERT_EQ(lines.size(), expected.size() + 2);
    // A refused page request logs the peer's one line of its window of refusals.
    EXPECT_EQ(lines.back(),
              "Refused request without the right key from 127.0.0.1 (20 allowed per 60 s)");
    lines.pop_back();
    EXPECT_TRUE(lines.back().starts_with("Stack trace: ")) << lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace glideon
