#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "system/pointer_watch.h"

namespace glideon::bench {

enum class Pace {
    Isolated,  // 200 frames, 20 ms apart: every frame has the server to itself
    Stream,    // 5,000 frames at 1,000 per second, like a finger on the trackpad
};

struct LatencyFigures {
    double p50 = 0;  // milliseconds
    double p99 = 0;
    double max = 0;
    std::size_t frames = 0;
    std::size_t seen = 0;  // frames whose move an X client saw
};

// From a "mouse_move" frame written by a WebSocket client of `glideon --headless` until an X
// client sees the pointer where the frame puts it.
LatencyFigures glideonPointerLatency(std::uint16_t port, const std::string& key,
                                     PointerWatch& watch, Pace pace);

// The floor of that path: the same moves sent as XTest motion by the benchmark itself.
LatencyFigures xtestPointerLatency(PointerWatch& watch, Pace pace);

}  // namespace glideon::bench
