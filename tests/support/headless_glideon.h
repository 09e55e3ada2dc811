#pragma once

#include <chrono>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace glideon::testing {

// The real executable, `glideon --headless`, on an X display, with the connection key it
// printed in its URL.
struct HeadlessGlideon {
    std::unique_ptr<ChildProcess> process;
    std::string key;
};

// The key in a connection URL; throws when `url` is not one.
inline std::string connectionKeyOfUrl(const std::string& url) {
    std::smatch match;
    if (!std::regex_match(url, match, std::regex(R"(http://.+:8080/web\?key=([0-9a-f]{8}))"))) {
        throw std::runtime_error("not a connection URL: " + url);
    }
    return match[1];
}

// Waits for the URL that `glideon --headless` prints first and returns its key; throws when
// none comes.
inline std::string readConnectionKey(ChildProcess& glideon) {
    const auto url = glideon.readLine(std::chrono::seconds(15));
    if (!url) {
        throw std::runtime_error("glideon printed no URL");
    }
    return connectionKeyOfUrl(*url);
}

// Starts `binary` --headless with DISPLAY set to `display` (its debug log going to
// `logFile` when one is named) and waits for its URL; throws when none comes.
inline HeadlessGlideon startHeadlessGlideon(const std::string& binary, const std::string& display,
                                            const std::string& logFile = {}) {
    HeadlessGlideon glideon;
    glideon.process = std::make_unique<ChildProcess>(std::vector<std::string>{binary, "--headless"},
                                                     std::vector<std::string>{"DISPLAY=" + display},
                                                     true, logFile);
    glideon.key = readConnectionKey(*glideon.process);
    return glideon;
}

}  // namespace glideon::testing
