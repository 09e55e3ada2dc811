#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "system/server_process.h"

namespace glideon::bench {

// Connection attempts in steps; the server's caps decide how many are accepted.
inline const std::vector<std::size_t> clientSteps{100, 256, 1000};

struct ClientStep {
    std::size_t attempted = 0;
    std::size_t connected = 0;  // still open when the memory was read
    std::uint64_t residentKiB = 0;
};

struct Footprint {
    double startToListeningMs = 0;  // median of three starts
    std::uint64_t idleKiB = 0;
    std::vector<ClientStep> steps;            // one per clientSteps entry
    double noClientSystemCallsPerMinute = 0;  // before any client came
    double idleSystemCallsPerMinute = 0;      // with the first step's clients, sending nothing
};

// Starts a fresh server three times (the figure for start-up is the median), reads its memory idle
// and after each step of clients, and counts its system calls over `idleInterval` twice: before
// any client and while the first step's clients are connected; stops it. strace's summaries go
// to `straceSummary` + "-no-clients.txt" and + ".txt".
Footprint measureFootprint(ServerKind kind, const Executables& executables,
                           const std::string& display, std::chrono::seconds idleInterval,
                           const std::string& straceSummary);

}  // namespace glideon::bench
