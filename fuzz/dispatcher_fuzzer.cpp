// A control message through the dispatcher and everything the program runs for it: the JSON
// reader, the "type" and "data" checks, the handler table, the field readers of every handler
// and the services below them, started as the program starts them; only the operating system
// under the services is the tests' recording stand-in. Each input starts the services afresh,
// so it replays alone. The loop does not run: what the services leave to it (the pointer batch,
// the volume wait, the back ends' answers) would depend on the time an input takes.
//
// Properties, for any frame: nothing escapes the dispatcher; a message writes at most one log
// line (a "Gyro data" line may be followed by the error of a sample the service refuses) and
// asks the operating system for at most one thing, never that and an error line together;
// every log line is UTF-8 without a control character (the peer cannot forge a line or steer a
// terminal); the angles that the "Gyro data" line shows read back as exactly the numbers the
// message holds; a binary frame is refused with one line and reaches no back end.
#include <algorithm>
#include <bit>
#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/debug_log.h"
#include "core/server/web_socket_server.h"
#include "fuzz_check.h"
#include "support/recording_control_services.h"
#include "support/temporary_config_home.h"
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

// The angle `name` of a "gyro_data" message, as the message's JSON holds it.
double angleInMessage(std::string_view payload, std::string_view name) {
    const auto message = boost::json::parse(payload);
    return message.at("data").at(name).to_number<double>();
}

bool sameDouble(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

struct Outcome {
    std::vector<std::string> lines;
    std::vector<std::string> backEndCalls;
};

Outcome dispatch(std::string_view payload, FrameKind kind) {
    Outcome outcome;
    testing::RecordingControlServices services;
    {
        ScopedLogSink sink([&](std::string_view line) { outcome.lines.emplace_back(line); });
        WebSocketServer::_handleMessage(payload, kind);
    }
    outcome.backEndCalls = services.backEndCalls();
    return outcome;
}

}  // namespace
}  // namespace glideon::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // "auto_start" writes the real start-with-login entry: into a folder of this run's own.
    static glideon::testing::TemporaryConfigHome configHome;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace glideon;
    using namespace glideon::fuzzing;
    const std::string_view payload(reinterpret_cast<const char*>(data), size);

    const auto text = dispatch(payload, FrameKind::Text);
    const auto& lines = text.lines;
    const bool gyroLine = !lines.empty() && lines[0].starts_with("Gyro data: ");
    require(lines.size() <= 1 ||
                (lines.size() == 2 && gyroLine && lines[1].starts_with("Error handling message: ")),
            "one log line at most per message");
    require(text.backEndCalls.size() <= 1, "one request to the operating system at most");
    for (const auto& line : lines) {
        require(isCleanLogText(line), "log lines are UTF-8 without control characters");
        require(text.backEndCalls.empty() || !line.starts_with("Error"),
                "no error line after a request to the operating system");
    }
    if (gyroLine) {
        for (const auto* angle : {"alpha", "beta", "gamma"}) {
            require(sameDouble(numberAfter(lines[0], angle), angleInMessage(payload, angle)),
                    "the logged angles read back exactly");
        }
    }

    const auto binary = dispatch(payload, FrameKind::Binary);
    require(binary.lines.size() == 1 && binary.backEndCalls.empty(), "a binary frame is refused");
    return 0;
}
