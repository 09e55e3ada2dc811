// Cost of queueing one relative movement (scale, round, add; the timer is already armed).
#include <benchmark/benchmark.h>

#include "core/log/debug_log.h"
#include "core/platform/cursor.h"
#include "core/server/web_socket_server.h"
#include "core/services/mouse_service.h"

namespace {

// Does nothing, so that no platform call adds to the measured cost.
class IdleCursor final : public glideon::platform::Cursor {
  public:
    bool getCursorPos(glideon::platform::CursorPoint&) override { return false; }
    void setCursorPos(std::int32_t, std::int32_t) override {}
    void mouseEvent(std::uint32_t) override {}
    void scrollWheel(std::int32_t, std::int32_t) override {}
    std::int32_t wheelStep() const override { return 1; }
};

void BM_QueueMovement(benchmark::State& state) {
    // Never run here, so the timer armed by the first movement cannot fire and later ones are only
    // added.
    boost::asio::io_context context;
    const glideon::ScopedLogSink quiet([](std::string_view) {});
    glideon::WebSocketServer::clearMessageHandlers();
    glideon::MouseService::initialize(context, std::make_shared<IdleCursor>());
    glideon::MouseService::setMouseSpeed(75);
    // The sign flips every iteration, so the queued total stays near zero however long the
    // benchmark runs.
    std::int64_t delta = 1;
    for (auto _ : state) {
        glideon::MouseService::moveMouse(delta, -delta);
        delta = -delta;
    }
    // The service was given the local context, so it is shut down before that context is
    // destroyed.
    glideon::MouseService::shutdown();
    glideon::WebSocketServer::clearMessageHandlers();
}
BENCHMARK(BM_QueueMovement);

}  // namespace
