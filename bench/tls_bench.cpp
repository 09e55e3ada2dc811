// What TLS costs on the server's port: a full handshake (with a request, so the server has
// answered), and control frames over wss beside ws. Frame rates are per CPU second of the
// whole process (client and server threads), measured in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/server/web_socket_server.h"
#include "core/tls/local_certificates.h"
#include "support/beast_client.h"
#include "support/running_server.h"
#include "support/temporary_config_home.h"
#include "support/tls_client.h"

namespace {

const std::string key = "c0ffee00";
const std::string frame = R"({"type":"mouse_move","data":{"deltaX":3,"deltaY":-1}})";

// A server with TLS on a free loopback port, and a frame counter as its only handler.
struct Bench {
    Bench()
        : certificates(std::make_shared<glideon::tls::LocalCertificates>(
              configHome.path() / "glideon", "bench-pc")),
          server(key, options(certificates)) {
        server.onLoop([&] { certificates->addressesChanged({}); });
        glideon::WebSocketServer::clearMessageHandlers();
        glideon::WebSocketServer::addMessageHandler("mouse_move",
                                                    [this](const auto&) { ++frames; });
        trust.trustedCa = configHome.path() / "glideon" / "ca.crt";
    }
    ~Bench() { glideon::WebSocketServer::clearMessageHandlers(); }

    static glideon::WebSocketServerOptions options(
        const std::shared_ptr<glideon::tls::LocalCertificates>& certificates) {
        glideon::WebSocketServerOptions options;
        options.tlsContext = [certificates] { return certificates->context(); };
        return options;
    }

    void awaitFrames(std::int64_t count) const {
        while (frames.load() < count) {
            std::this_thread::yield();
        }
    }

    glideon::testing::TemporaryConfigHome configHome;
    std::shared_ptr<glideon::tls::LocalCertificates> certificates;
    glideon::testing::RunningServer server;
    glideon::testing::TlsClientOptions trust;
    std::atomic<std::int64_t> frames{0};
};

void BM_TlsHandshakeAndRequest(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        glideon::testing::TlsClient client(bench.server.port(), bench.trust);
        if (client.handshake() || client.get("/").status != 200) {
            state.SkipWithError("TLS handshake failed");
            break;
        }
    }
}
BENCHMARK(BM_TlsHandshakeAndRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int framesPerIteration = 1000;

// Sends frames in batches and waits until the server has dispatched each batch.
template <typename Client>
void sendFrames(benchmark::State& state, const Bench& bench, Client& phone) {
    std::int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < framesPerIteration; ++i) {
            phone.sendText(frame);
        }
        sent += framesPerIteration;
        bench.awaitFrames(sent);
    }
    state.SetItemsProcessed(sent);
}

void BM_FramesOverWs(benchmark::State& state) {
    Bench bench;
    glideon::testing::WebSocketClient phone(bench.server.port());
    phone.handshake("/?key=" + key);
    sendFrames(state, bench, phone);
}
BENCHMARK(BM_FramesOverWs)->MeasureProcessCPUTime();

void BM_FramesOverWss(benchmark::State& state) {
    Bench bench;
    glideon::testing::TlsClient phone(bench.server.port(), bench.trust);
    if (phone.handshake()) {
        state.SkipWithError("TLS handshake failed");
        return;
    }
    phone.webSocketHandshake("/?key=" + key);
    sendFrames(state, bench, phone);
}
BENCHMARK(BM_FramesOverWss)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
