#include "system/footprint.h"

#include <csignal>
#include <thread>

#include "system/client_fleet.h"
#include "system/idle_syscalls.h"

namespace glideon::bench {

namespace {

// Lets a server finish what a change started (Glideon reads the volume for every new client
// in a child process) before it is measured.
constexpr auto settle = std::chrono::seconds(2);
constexpr std::size_t clientsPerAddress = 32;  // Glideon's cap per peer address

}  // namespace

Footprint measureFootprint(ServerKind kind, const Executables& executables,
                           const std::string& display, std::chrono::seconds idleInterval,
                           const std::string& straceSummary) {
    Footprint footprint;
    RunningServer server = startServer(kind, executables, display);
    const pid_t pid = server.process->pid();
    footprint.startToListeningMs = server.startToListening.count();
    std::this_thread::sleep_for(settle);
    footprint.idleKiB = residentKiB(pid);
    {
        ClientFleet fleet(serverPort, server.key, clientsPerAddress);
        std::size_t attempted = 0;
        for (const std::size_t step : clientSteps) {
            fleet.add(step - attempted);
            attempted = step;
            std::this_thread::sleep_for(settle);
            footprint.steps.push_back({attempted, fleet.open(), residentKiB(pid)});
            if (footprint.steps.size() == 1) {
                footprint.idleSystemCallsPerMinute =
                    systemCallsPerMinute(pid, idleInterval, straceSummary);
            }
        }
    }
    server.process->signal(SIGTERM);
    server.process->wait();
    return footprint;
}

}  // namespace glideon::bench
