#pragma once

#include <cstdint>
#include <string>

#include "support/child_process.h"
#include "system/pointer_watch.h"

namespace glideon::bench {

// The frames every throughput run sends: "mouse_move" frames, encoded in advance, that keep
// the pointer within 256 px of where it started and bring it back there, then one move of
// (0, +300) and a frame of an unknown type, so that the server shows when it has dispatched
// the last of them.
class ThroughputLoad {
  public:
    explicit ThroughputLoad(std::uint64_t frames);
    std::uint64_t frames() const { return frames_; }
    const std::string& block() const { return block_; }
    std::uint64_t blocks() const { return blocks_; }
    const std::string& ending() const { return ending_; }

    static constexpr int finalRise = 300;

  private:
    std::string block_;
    std::uint64_t blocks_ = 0;
    std::uint64_t frames_ = 0;
    std::string ending_;
};

struct Throughput {
    double framesPerSecond = 0;
    // Frames per second of CPU time that the server used in the run: what it costs, even
    // when other programs take turns on the CPUs.
    double framesPerCpuSecond = 0;
};

// What `glideon --headless` (on `port`, with the X pointer watched by `watch`) dispatched over
// one connection: until the pointer shows the final move.
Throughput glideonThroughput(std::uint16_t port, const std::string& key,
                             testing::ChildProcess& glideon, PointerWatch& watch,
                             const ThroughputLoad& load);

// What the reference server dispatched: until it reports the run's end.
Throughput referenceThroughput(std::uint16_t port, testing::ChildProcess& reference,
                               const ThroughputLoad& load);

// Frames per second that the client writes into a loopback socket whose reader only drains
// it: what the client could feed any server.
double clientCeiling(const ThroughputLoad& load);

}  // namespace glideon::bench
