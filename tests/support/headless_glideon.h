#pragma once

#include <chrono>
#include <regex>
#include <string>

#include "support/child_process.h"

namespace glideon::testing {

// The connection key of the URL that `glideon --headless` prints first; empty when it printed
// none in time or something else.
inline std::string readConnectionKey(ChildProcess& glideon,
                                     std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto url = glideon.readLine(limit);
    std::smatch match;
    if (!url ||
        !std::regex_match(*url, match, std::regex(R"(http://.+:8080/web\?key=([0-9a-f]{8}))"))) {
        return {};
    }
    return match[1];
}

}  // namespace glideon::testing
