#include "system/pointer_latency_x11.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "system/client_fleet.h"
#include "system/masked_frames.h"
#include "system/percentile.h"

namespace glideon::bench {

namespace {

// Frame i puts the pointer at place(i): row after row of a 800 px wide area, so that every
// position names the last frame applied and the pointer never runs into a screen edge.
constexpr int areaX = 100;
constexpr int areaY = 100;
constexpr int areaWidth = 800;

struct Place {
    int x;
    int y;
};

Place place(std::size_t frame) {
    return {areaX + static_cast<int>(frame % areaWidth),
            areaY + static_cast<int>(frame / areaWidth)};
}

// The last frame applied when the pointer is at (x, y), or -1 outside the area.
long frameAt(int x, int y) {
    if (x < areaX || x >= areaX + areaWidth || y < areaY) {
        return -1;
    }
    return static_cast<long>(y - areaY) * areaWidth + (x - areaX);
}

LatencyFigures measure(PointerWatch& watch, Pace pace,
                       const std::function<void(std::size_t frame)>& send) {
    const std::size_t frames = pace == Pace::Isolated ? 200 : 5000;
    const auto interval =
        pace == Pace::Isolated ? std::chrono::microseconds(20000) : std::chrono::microseconds(1000);
    watch.placeAt(place(0).x, place(0).y);
    std::vector<Clock::time_point> sent(frames + 1);
    auto next = Clock::now();
    for (std::size_t i = 1; i <= frames; ++i) {
        std::this_thread::sleep_until(next);
        sent[i] = Clock::now();
        send(i);
        next += interval;
    }
    watch.waitFor(
        [&](const PointerSighting& s) { return frameAt(s.x, s.y) == static_cast<long>(frames); },
        std::chrono::seconds(2));

    // The positions only grow, so the first sighting at or past frame i is when i was applied.
    const auto sightings = watch.sightings();
    std::vector<double> latencies;
    std::size_t s = 0;
    for (std::size_t i = 1; i <= frames; ++i) {
        while (s < sightings.size() &&
               frameAt(sightings[s].x, sightings[s].y) < static_cast<long>(i)) {
            ++s;
        }
        if (s == sightings.size()) {
            break;
        }
        if (sightings[s].when < sent[i]) {
            throw std::runtime_error("the pointer showed frame " + std::to_string(i) +
                                     " before it was sent");
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(sightings[s].when - sent[i]).count());
    }
    LatencyFigures figures;
    figures.frames = frames;
    figures.seen = latencies.size();
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        figures.p50 = percentile(latencies, 0.50);
        figures.p99 = percentile(latencies, 0.99);
        figures.max = latencies.back();
    }
    return figures;
}

}  // namespace

LatencyFigures glideonPointerLatency(std::uint16_t port, const std::string& key,
                                     PointerWatch& watch, Pace pace) {
    boost::asio::io_context context;
    auto client = openControlConnection(context, "127.0.0.1", port, key);
    if (!client) {
        throw std::runtime_error("glideon refused the latency client");
    }
    return measure(watch, pace, [&](std::size_t frame) {
        const Place from = place(frame - 1);
        const Place to = place(frame);
        client->write(boost::asio::buffer(mouseMoveMessage(to.x - from.x, to.y - from.y)));
    });
}

LatencyFigures xtestPointerLatency(PointerWatch& watch, Pace pace) {
    return measure(watch, pace, [&](std::size_t frame) {
        const Place to = place(frame);
        watch.injectMotion(to.x, to.y);
    });
}

}  // namespace glideon::bench
