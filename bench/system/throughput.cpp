/*
 * Times a prepared load of WebSocket frames against Glideon, a reference server and a plain
 * draining socket. The load is built once and passed by reference to the three measurements, which
 * write its bytes unchanged through one helper, so encoding costs nothing while the clock runs.
 * They differ in what stops the clock: the pointer's last position, a line from the server's
 * output, or the last byte read. The two server runs also read the process's CPU time before and
 * after, and throw rather than return a rate when the end state is wrong.
 */
#include "system/throughput.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/process_stats.h"
#include "system/client_fleet.h"
#include "system/masked_frames.h"
#include "system/server_process.h"

namespace glideon::bench {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Moves in one direction before turning. A block must hold a whole number of there-and-back pairs
// to end where it began: 8192 / (2 * 256) = 16.
constexpr int sweep = 256;
constexpr int framesPerBlock = 8192;  // 32 sweeps there and back, about 470 KB
constexpr int startX = 100;
constexpr int startY = 100;

double perSecond(std::uint64_t count, Clock::duration elapsed) {
    return static_cast<double>(count) / std::chrono::duration<double>(elapsed).count();
}

// Writes the whole load; returns when it started.
Clock::time_point writeLoad(tcp::socket& socket, const ThroughputLoad& load) {
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < load.blocks(); ++i) {
        asio::write(socket, asio::buffer(load.block()));
    }
    asio::write(socket, asio::buffer(load.ending()));
    return start;
}

}  // namespace

// The requested count is rounded down to whole blocks, with at least one: 100000 frames give 12
// blocks and 12 * 8192 + 1 = 98305 frames. The 1 is the final move; the closing benchmark_run_end
// frame is not counted. `frames_` reads `blocks_`, so `blocks_` must stay declared first.
ThroughputLoad::ThroughputLoad(std::uint64_t frames)
    : blocks_(std::max<std::uint64_t>(1, frames / framesPerBlock)),
      frames_(blocks_ * framesPerBlock + 1) {
    const std::string forward = mouseMoveMessage(1, 0);
    const std::string back = mouseMoveMessage(-1, 0);
    for (int i = 0; i < framesPerBlock; ++i) {
        // Frames 0 to 255 move right, 256 to 511 move left, and so on.
        appendMaskedTextFrame(block_, (i / sweep) % 2 == 0 ? forward : back);
    }
    appendMaskedTextFrame(ending_, mouseMoveMessage(0, finalRise));
    appendMaskedTextFrame(ending_, R"({"type":"benchmark_run_end","data":{}})");
}

Throughput glideonThroughput(std::uint16_t port, const std::string& key,
                             testing::ChildProcess& glideon, PointerWatch& watch,
                             const ThroughputLoad& load) {
    watch.placeAt(startX, startY);
    asio::io_context context;
    auto client = openControlConnection(context, "127.0.0.1", port, key);
    if (!client) {
        throw std::runtime_error("glideon refused the throughput client");
    }
    const double cpuBefore = testing::cpuSeconds(glideon.pid());
    // The frames already carry their WebSocket headers and masks, so they go to the TCP socket
    // below the WebSocket stream.
    const auto start = writeLoad(client->next_layer(), load);
    const auto end = watch.waitFor(
        [](const PointerSighting& s) { return s.y == startY + ThroughputLoad::finalRise; },
        std::chrono::seconds(120));
    if (!end) {
        throw std::runtime_error("glideon did not apply the last move within 120 s");
    }
    // Every block moves as far left as right, so any other x means that some moves were not
    // applied.
    if (end->x != startX) {
        throw std::runtime_error("glideon lost moves: the pointer ended at x = " +
                                 std::to_string(end->x) + ", not " + std::to_string(startX));
    }
    return {perSecond(load.frames(), end->when - start),
            static_cast<double>(load.frames()) / (testing::cpuSeconds(glideon.pid()) - cpuBefore)};
}

Throughput referenceThroughput(std::uint16_t port, testing::ChildProcess& reference,
                               const ThroughputLoad& load) {
    asio::io_context context;
    auto client = openControlConnection(context, "127.0.0.1", port, "");
    if (!client) {
        throw std::runtime_error("the reference server refused the throughput client");
    }
    const double cpuBefore = testing::cpuSeconds(reference.pid());
    const auto start = writeLoad(client->next_layer(), load);
    const auto report = reference.readLine(std::chrono::seconds(120));
    const auto end = Clock::now();
    if (!report || *report != "frames " + std::to_string(load.frames())) {
        throw std::runtime_error("the reference server reported \"" + report.value_or("") +
                                 "\", not " + std::to_string(load.frames()) + " frames");
    }
    return {
        perSecond(load.frames(), end - start),
        static_cast<double>(load.frames()) / (testing::cpuSeconds(reference.pid()) - cpuBefore)};
}

double clientCeiling(const ThroughputLoad& load) {
    asio::io_context context;
    tcp::acceptor acceptor(context, {asio::ip::make_address_v4("127.0.0.1"), 0});
    tcp::socket writer(context);
    writer.connect(acceptor.local_endpoint());
    tcp::socket reader = acceptor.accept();
    const std::uint64_t total = load.blocks() * load.block().size() + load.ending().size();
    Clock::time_point drained;
    // Reading has to run beside the writing: with nobody draining, the blocking writes would stall
    // once the socket buffers were full.
    std::thread drain([&] {
        std::vector<char> buffer(1 << 20);
        std::uint64_t got = 0;
        boost::system::error_code error;
        while (got < total && !error) {
            got += reader.read_some(asio::buffer(buffer), error);
        }
        drained = Clock::now();
    });
    const auto start = writeLoad(writer, load);
    // `drained` is written by the thread, so it may be read only after the join.
    drain.join();
    return perSecond(load.frames(), drained - start);
}

}  // namespace glideon::bench
