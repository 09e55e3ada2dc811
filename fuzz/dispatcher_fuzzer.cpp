// The dispatcher's decoding of a control message: the JSON reader, the "type" and "data"
// checks, the handler table and the field readers of every real handler.
//
// Properties, for any frame: nothing escapes the dispatcher; a message writes at most one log
// line and reaches at most one service operation, never both an operation and an error line;
// every log line is UTF-8 without a control character (the peer cannot forge a line or steer a
// terminal); the angles that the "gyro_data" line shows read back as exactly the numbers the
// mouse service got; a binary frame is refused with one line and no operation.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/debug_log.h"
#include "core/server/web_socket_server.h"
#include "fuzz_check.h"
#include "service_stand_ins.h"
#include "utf8.h"

namespace glideon::fuzzing {
namespace {

// UTF-8 without a C0 control, DEL or a C1 control.
bool isCleanLogText(std::string_view text) {
    const auto characters = decodeUtf8(text);
    return characters && std::none_of(characters->begin(), characters->end(), [](char32_t c) {
               return c < 0x20 || (c >= 0x7F && c <= 0x9F);
           });
}

// The number after `name=` in a log line, read back as a double.
double numberAfter(const std::string& line, std::string_view name) {
    const auto at = line.find(std::string(name) + "=");
    require(at != std::string::npos, "the gyro line names every angle");
    return std::strtod(line.c_str() + at + name.size() + 1, nullptr);
}

bool sameDouble(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::vector<std::string> dispatch(std::string_view payload, FrameKind kind) {
    std::vector<std::string> lines;
    ScopedLogSink sink([&](std::string_view line) { lines.emplace_back(line); });
    serviceCalls() = {};
    WebSocketServer::_handleMessage(payload, kind);
    return lines;
}

}  // namespace
}  // namespace glideon::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    glideon::fuzzing::enterRealHandlers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace glideon;
    using namespace glideon::fuzzing;
    const std::string_view payload(reinterpret_cast<const char*>(data), size);

    const auto lines = dispatch(payload, FrameKind::Text);
    const ServiceCalls calls = serviceCalls();
    require(lines.size() <= 1, "one log line at most per message");
    require(calls.count <= 1, "one service operation at most per message");
    for (const auto& line : lines) {
        require(isCleanLogText(line), "log lines are UTF-8 without control characters");
        require(calls.count == 0 || !line.starts_with("Error"), "no error line after an operation");
    }
    if (calls.alpha) {
        require(lines.size() == 1 && lines[0].starts_with("Gyro data: "), "gyro data is logged");
        require(sameDouble(numberAfter(lines[0], "alpha"), *calls.alpha) &&
                    sameDouble(numberAfter(lines[0], "beta"), *calls.beta) &&
                    sameDouble(numberAfter(lines[0], "gamma"), *calls.gamma),
                "the logged angles read back exactly");
    }

    const auto binary = dispatch(payload, FrameKind::Binary);
    require(binary.size() == 1 && serviceCalls().count == 0, "a binary frame is refused");
    return 0;
}
