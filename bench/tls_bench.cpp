// What TLS costs on the server's port: a full handshake (with a request, so the server has
// answered), and control frames over wss beside ws, each beside the floor: the bare Beast read
// loop of the reference server (reference_connection.h) in this process, over the same TLS
// context as Glideon's. The same client writes the same frames to both, one WebSocket frame
// (and over wss one TLS record) at a time, masked, as a browser sends them. Frame rates are
// per CPU second of the whole process (client and server threads) and, sharper, of the
// server's thread alone.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <ctime>
#include <memory>
#include <string_view>
#include <thread>

#include "core/server/web_socket_server.h"
#include "core/tls/local_certificates.h"
#include "reference_connection.h"
#include "support/beast_client.h"
#include "support/running_server.h"
#include "support/temporary_config_home.h"
#include "support/tls_client.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

const std::string key = "c0ffee00";
const std::string frame = R"({"type":"mouse_move","data":{"deltaX":3,"deltaY":-1}})";

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

    std::uint16_t port() { return server.port(); }
    std::int64_t dispatched() const { return frames.load(); }
    // The CPU clock of the server's loop thread.
    clockid_t serverClock() {
        return server.onLoop([] {
            clockid_t clock{};
            pthread_getcpuclockid(pthread_self(), &clock);
            return clock;
        });
    }

    glideon::testing::TemporaryConfigHome configHome;
    std::shared_ptr<glideon::tls::LocalCertificates> certificates;
    glideon::testing::RunningServer server;
    glideon::testing::TlsClientOptions trust;
    std::atomic<std::int64_t> frames{0};
};

// The floor: reference connections on a loop and thread of their own, on a free loopback
// port, over TLS with Glideon's own context (certificate, versions, ciphers) or plain.
class Floor {
  public:
    explicit Floor(std::shared_ptr<asio::ssl::context> tls)
        : tls_(std::move(tls)), acceptor_(context_, {asio::ip::make_address_v4("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { context_.run(); });
    }
    ~Floor() {
        context_.stop();
        thread_.join();
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    std::int64_t dispatched() const { return frames_.load(); }
    clockid_t serverClock() {
        clockid_t clock{};
        pthread_getcpuclockid(thread_.native_handle(), &clock);
        return clock;
    }

  private:
    struct Count {
        std::atomic<std::int64_t>* frames;
        void operator()(std::string_view type) const {
            if (type == "mouse_move") {
                ++*frames;
            }
        }
    };

    void accept() {
        acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
            if (!error) {
                using glideon::bench::ReferenceConnection;
                if (tls_) {
                    std::make_shared<
                        ReferenceConnection<boost::beast::ssl_stream<tcp::socket>, Count>>(
                        Count{&frames_}, std::move(socket), *tls_)
                        ->start();
                } else {
                    std::make_shared<ReferenceConnection<tcp::socket, Count>>(Count{&frames_},
                                                                              std::move(socket))
                        ->start();
                }
            }
            accept();
        });
    }

    std::shared_ptr<asio::ssl::context> tls_;
    asio::io_context context_;
    tcp::acceptor acceptor_;
    std::atomic<std::int64_t> frames_{0};
    std::thread thread_;
};

void BM_TlsHandshakeAndRequest(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        glideon::testing::TlsClient client(bench.port(), bench.trust);
        if (client.handshake() || client.get("/").status != 200) {
            state.SkipWithError("TLS handshake failed");
            break;
        }
    }
}
BENCHMARK(BM_TlsHandshakeAndRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int framesPerIteration = 1000;

// Sends frames in batches and waits until the server has dispatched each batch.
template <typename Server, typename Client>
void sendFrames(benchmark::State& state, Server& server, Client& phone) {
    const clockid_t serverClock = server.serverClock();
    const double cpuBefore = cpuSeconds(serverClock);
    std::int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < framesPerIteration; ++i) {
            phone.sendText(frame);
        }
        sent += framesPerIteration;
        while (server.dispatched() < sent) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(sent);
    state.counters["server_frames_per_cpu_second"] =
        static_cast<double>(sent) / (cpuSeconds(serverClock) - cpuBefore);
}

template <typename Server>
void framesOverWs(benchmark::State& state, Server& server) {
    glideon::testing::WebSocketClient phone(server.port());
    phone.handshake("/?key=" + key);
    sendFrames(state, server, phone);
}

template <typename Server>
void framesOverWss(benchmark::State& state, Server& server,
                   const glideon::testing::TlsClientOptions& trust) {
    glideon::testing::TlsClient phone(server.port(), trust);
    if (phone.handshake()) {
        state.SkipWithError("TLS handshake failed");
        return;
    }
    state.SetLabel(phone.protocol() + " " + phone.cipher());
    phone.webSocketHandshake("/?key=" + key);
    sendFrames(state, server, phone);
}

void BM_FramesOverWs(benchmark::State& state) {
    Bench bench;
    framesOverWs(state, bench);
}
BENCHMARK(BM_FramesOverWs)->MeasureProcessCPUTime();

void BM_FramesOverWss(benchmark::State& state) {
    Bench bench;
    framesOverWss(state, bench, bench.trust);
}
BENCHMARK(BM_FramesOverWss)->MeasureProcessCPUTime();

void BM_FloorFramesOverWs(benchmark::State& state) {
    Floor floor(nullptr);
    framesOverWs(state, floor);
}
BENCHMARK(BM_FloorFramesOverWs)->MeasureProcessCPUTime();

void BM_FloorFramesOverWss(benchmark::State& state) {
    Bench bench;  // for its certificates and TLS context, and the client's trust in them
    Floor floor(bench.certificates->context());
    framesOverWss(state, floor, bench.trust);
}
BENCHMARK(BM_FloorFramesOverWss)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
