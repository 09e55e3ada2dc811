/*
 * Measures a server's start-up time, memory and system calls. Two servers are started only to be
 * timed; the third is timed as well and then carries the other measurements, first without clients
 * and then with a fleet that grows in steps. The order matters, since the idle figures must be
 * taken before any client has connected.
 */
#include "system/footprint.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/process_stats.h"
#include "system/client_fleet.h"
#include "system/idle_syscalls.h"

namespace glideon::bench {

namespace {

// Lets a server finish what a change started (Glideon reads the volume for every new client
// in a child process) before it is measured.
constexpr auto settle = std::chrono::seconds(2);
constexpr std::size_t clientsPerAddress = 32;  // Glideon's cap per peer address

std::uint64_t residentKiB(pid_t pid) {
    const auto kib = testing::residentKib(pid);
    if (!kib) {
        throw std::runtime_error("no VmRSS for process " + std::to_string(pid));
    }
    return *kib;
}

}  // namespace

Footprint measureFootprint(ServerKind kind, const Executables& executables,
                           const std::string& display, std::chrono::seconds idleInterval,
                           const std::string& straceSummary) {
    Footprint footprint;
    std::vector<double> starts;
    for (int i = 0; i < 2; ++i) {
        RunningServer server = startServer(kind, executables, display);
        starts.push_back(server.startToListening.count());
        stopServer(server);
    }
    RunningServer server = startServer(kind, executables, display);
    const pid_t pid = server.process->pid();
    starts.push_back(server.startToListening.count());
    std::sort(starts.begin(), starts.end());
    // The middle of three sorted values, so one unusually slow or fast start does not count.
    footprint.startToListeningMs = starts[1];
    std::this_thread::sleep_for(settle);
    footprint.idleKiB = residentKiB(pid);
    footprint.noClientSystemCallsPerMinute =
        systemCallsPerMinute(pid, idleInterval, straceSummary + "-no-clients.txt");
    {
        // The block closes all clients before the server is stopped.
        ClientFleet fleet(serverPort, server.key, clientsPerAddress);
        std::size_t attempted = 0;
        for (const std::size_t step : clientSteps) {
            // The steps are totals, not increments: 100, 256 and 1000 lead to 100, 156 and 744 new
            // attempts.
            fleet.add(step - attempted);
            attempted = step;
            std::this_thread::sleep_for(settle);
            footprint.steps.push_back({attempted, fleet.open(), residentKiB(pid)});
            // True only after the first step, so the calls are counted once, with the smallest
            // crowd.
            if (footprint.steps.size() == 1) {
                footprint.idleSystemCallsPerMinute =
                    systemCallsPerMinute(pid, idleInterval, straceSummary + ".txt");
            }
        }
    }
    stopServer(server);
    return footprint;
}

}  // namespace glideon::bench
