#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/beast_client.h"
#include "support/child_process.h"
#include "support/headless_glideon.h"

namespace glideon::testing {

// The real `glideon --headless` in this process's environment, its debug log going to
// `logFile`, with a phone's WebSocket connected with the key it printed.
struct HeadlessGlideonWithPhone {
    std::unique_ptr<ChildProcess> process;
    std::string key;
    std::unique_ptr<WebSocketClient> phone;
};

inline HeadlessGlideonWithPhone startHeadlessGlideonWithPhone(const std::string& binary,
                                                              const std::string& logFile) {
    HeadlessGlideonWithPhone glideon;
    glideon.process = std::make_unique<ChildProcess>(std::vector<std::string>{binary, "--headless"},
                                                     std::vector<std::string>{}, true, logFile);
    glideon.key = readConnectionKey(*glideon.process);
    glideon.phone = std::make_unique<WebSocketClient>(8080);
    glideon.phone->handshake("/?key=" + glideon.key);
    return glideon;
}

}  // namespace glideon::testing
