// Cost of decoding and dispatching one control message (the per-frame work on the core loop).
#include <benchmark/benchmark.h>

#include "core/protocol/mouse_move_message.h"
#include "core/server/web_socket_server.h"

namespace {

// The queue and socket are left out: each iteration hands the same frame straight to the static
// dispatcher.
void BM_DispatchMouseMove(benchmark::State& state) {
    glideon::WebSocketServer::clearMessageHandlers();
    std::int64_t sink = 0;
    glideon::WebSocketServer::addMessageHandler("mouse_move", [&](const auto& data) {
        const auto deltas = glideon::readMouseMoveDeltas(data);
        sink += deltas.deltaX + deltas.deltaY;
    });
    const std::string frame = R"({"type":"mouse_move","data":{"deltaX":3.25,"deltaY":-1}})";
    for (auto _ : state) {
        glideon::WebSocketServer::_handleMessage(frame, glideon::FrameKind::Text);
    }
    // Makes the sum observable, so the compiler cannot drop the handler's additions.
    benchmark::DoNotOptimize(sink);
    // The handler refers to the local sink, so it must be unregistered before this function
    // returns.
    glideon::WebSocketServer::clearMessageHandlers();
}
BENCHMARK(BM_DispatchMouseMove);

}  // namespace

BENCHMARK_MAIN();
