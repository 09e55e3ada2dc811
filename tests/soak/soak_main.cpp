// Soak and abuse run against the real `glideon --headless` on loopback port 8080: clients that
// come and go, idle connections past the caps, slow readers and oversized input, all while
// streaming clients move the pointer. Afterwards the server's client count, its resident
// memory and its open descriptors must be back where they were, and no stream may have
// stalled. Prints its figures; exits with 1 when a check fails.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "soak/abuse.h"
#include "soak/process_probe.h"
#include "soak/server_log.h"
#include "soak/soak_profile.h"
#include "soak/streamers.h"
#include "support/headless_glideon.h"
#include "support/xvfb_display.h"

namespace glideon::soak {
namespace {

constexpr std::uint16_t port = 8080;
// The server's header (and idle) timeout: no stream may stall this long.
constexpr auto headerTimeout = std::chrono::seconds(30);

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Polls `done` every 50 ms until it holds or `limit` passes; returns its last answer.
bool waitFor(const std::function<bool()>& done, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    // The condition is asked before the clock, so it is tested at least once even with a zero
    // limit. A slow condition can overrun the limit, since the deadline is only looked at between
    // calls.
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The footprint once it has stopped changing for a second (closes still under way settle).
ProcessFootprint settledFootprint(pid_t pid) {
    ProcessFootprint last = readFootprint(pid);
    // Only the descriptor count decides: five equal samples in a row, 200 ms apart, make the
    // second. Any change restarts the count. After 100 samples, about 20 s, the last one is
    // returned whether or not it has settled. The memory figure is simply the one from that last
    // sample.
    for (int stable = 0, tries = 0; stable < 5 && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const ProcessFootprint now = readFootprint(pid);
        stable = now.openDescriptors == last.openDescriptors ? stable + 1 : 0;
        last = now;
    }
    return last;
}

// Prints each verdict as it falls and remembers whether one has failed. A failure never stops the
// run, so later checks still report, and the exit code comes from failed() at the end.
class Checks {
  public:
    void expect(bool holds, const std::string& what) {
        std::cout << (holds ? "  ok    " : "  FAIL  ") << what << std::endl;
        failed_ = failed_ || !holds;
    }
    // Prints details under a verdict without failing the run; the expect call next to it has to
    // cover the same errors.
    void errors(const std::string& what, const std::vector<std::string>& errors) {
        for (const auto& error : errors) {
            std::cout << "        " << what << ": " << error << '\n';
        }
    }
    bool failed() const { return failed_; }

  private:
    bool failed_ = false;
};

// Lifts the soft limit to the hard one, which needs no privilege. The driver holds a socket for
// every client it keeps open. Child processes inherit the limit, so it is raised before any is
// started. If the call fails, the old limit stays in force.
void raiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// The order carries the meaning: warm-up, baseline without clients, streams, rounds of abuse
// beside the streams, streams closed, then the comparison with the baseline. Returns 0 or 1 from
// the checks; a failed setup or a driver that cannot connect throws instead.
int run(const SoakArguments& arguments) {
    const SoakProfile& profile = arguments.profile;
    raiseDescriptorLimit();
    char folder[] = "/tmp/glideon-soak-XXXXXX";
    // mkdtemp writes the final name over the X characters, so folder has to be a writable array.
    if (mkdtemp(folder) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    const std::string logFile = std::string(folder) + "/glideon.log";
    testing::XvfbDisplay display;
    auto glideon = testing::startHeadlessGlideon(arguments.glideon, display.name(), logFile);
    const pid_t pid = glideon.process->pid();
    const std::string& key = glideon.key;
    Checks checks;
    std::cout << "soak profile " << profile.name << ": glideon PID " << pid << ", log " << logFile
              << '\n';
    // Reads the whole log again on each call. Until the first count line is written the result is
    // empty, which equals no number, so even countIs(0) waits for a line.
    const auto latestTotal = [&] { return readClientCountReport(logFile).latestTotal; };
    const auto countIs = [&](long expected) {
        return waitFor([&] { return latestTotal() == expected; }, std::chrono::seconds(10));
    };
    // Counts every WebSocket handshake the driver completes, warm-up included, because the log it
    // is compared with at the end covers the whole run. A new step that opens WebSocket clients
    // must add its own here.
    int handshakes = 0;

    // A small round of every kind first, so that what the server allocates once and keeps
    // (pools, caches, maps) is part of the baseline.
    const auto warmChurn = churnClients(port, key, 40, 4);
    const auto warmSlow = slowReaders(port, key, 4, [] {});
    const auto warmOversized = oversizedInput(port, key, 1);
    idleConnections(port, 40, 10, std::chrono::milliseconds(200), false);
    // With every client connected this gives 40 + 2 + 2 = 44: two of the four slow readers and two
    // of the five oversized inputs use WebSocket. The idle connections never send a handshake and
    // add nothing.
    handshakes += warmChurn.connected + warmSlow.webSocketReaders + warmOversized.webSocketClients;
    // The answer is not checked; the call gives the warm-up clients up to 10 s to leave, so that
    // their sockets do not count in the baseline.
    countIs(0);
    const ProcessFootprint baseline = settledFootprint(pid);
    std::cout << "baseline: VmRSS " << baseline.residentKib << " KiB, " << baseline.openDescriptors
              << " descriptors\n";

    const auto started = Clock::now();
    StreamingClients streamers(port, key, profile.streamers, profile.framePeriod);
    handshakes += profile.streamers;
    checks.expect(countIs(profile.streamers),
                  "client count " + std::to_string(profile.streamers) + " once the streams run");

    int connects = 0;
    int refused = 0;
    long peakResidentKib = 0;
    std::size_t peakDescriptors = 0;
    // Peaks are samples taken where this is called, not a continuous record; a spike between two
    // calls goes unseen.
    const auto notePeak = [&] {
        const auto now = readFootprint(pid);
        peakResidentKib = std::max(peakResidentKib, static_cast<long>(now.residentKib));
        peakDescriptors = std::max(peakDescriptors, now.openDescriptors);
    };
    // With the abuse gone, the server holds the streams and nothing else.
    const auto serverIsBackToStreams = [&] {
        // The baseline was taken without clients, so each stream may add one descriptor: from 20
        // at the baseline, 8 streams allow up to 28.
        return readFootprint(pid).openDescriptors <= baseline.openDescriptors + profile.streamers;
    };
    const auto elapsed = [&] {
        return "[" + std::to_string(static_cast<int>(milliseconds(Clock::now() - started) / 1000)) +
               " s] ";
    };
    for (int round = 1; round <= profile.rounds; ++round) {
        std::cout << elapsed() << "round " << round << ": churn\n";
        const auto churn = churnClients(port, key, profile.churnClients, profile.churnWorkers);
        notePeak();
        connects += churn.connected;
        refused += churn.refused;
        handshakes += churn.connected;
        // A refused client fails this check as well: 299 connected and 1 refused out of 300 is a
        // FAIL. The profile's worker count therefore has to stay within what the server admits at
        // once.
        checks.expect(churn.connected == churn.attempted,
                      "round " + std::to_string(round) + ": " + std::to_string(churn.connected) +
                          " of " + std::to_string(churn.attempted) + " clients came and went (" +
                          std::to_string(churn.refused) + " refused)");
        checks.errors("churn", churn.errors);

        std::cout << elapsed() << "round " << round << ": idle connections\n";
        const auto idle = idleConnections(port, profile.idleConnections, profile.idlePeers,
                                          profile.idleHold, profile.waitForServerTimeouts);
        notePeak();
        refused += idle.closedAtAccept;
        // Both bounds matter: none held would mean that every idle connection was turned away,
        // more than 128 that the cap did not hold.
        checks.expect(idle.heldOpen > 0 && idle.heldOpen <= 128,
                      "round " + std::to_string(round) + ": idle sockets " +
                          std::to_string(idle.opened) + ", closed at accept " +
                          std::to_string(idle.closedAtAccept) + ", held open " +
                          std::to_string(idle.heldOpen) + " (at most 128 unproven)");
        if (profile.waitForServerTimeouts) {
            // The time runs from when the last socket was opened and may reach just under 30 + 5 =
            // 35 s. If the server closed none, that time stays zero, so it is the count comparison
            // that catches it.
            checks.expect(idle.closedByServer == idle.heldOpen &&
                              idle.lastClosedAfter < headerTimeout + std::chrono::seconds(5),
                          "round " + std::to_string(round) + ": server closed the " +
                              std::to_string(idle.closedByServer) +
                              " held idle sockets, the last " +
                              std::to_string(milliseconds(idle.lastClosedAfter) / 1000) +
                              " s after they opened");
        }

        std::cout << elapsed() << "round " << round << ": slow readers\n";
        Clock::duration slowDropped{};
        // The callback runs while the readers still hold their sockets; they are reset only after
        // it returns. When server timeouts are awaited, the hold is an upper limit and the wait
        // ends once descriptors are down to the streams' level. Otherwise it is a fixed pause.
        const auto slow = slowReaders(port, key, profile.slowReaders, [&] {
            notePeak();
            const auto held = Clock::now();
            if (profile.waitForServerTimeouts) {
                waitFor(serverIsBackToStreams, profile.slowReaderHold);
            } else {
                std::this_thread::sleep_for(profile.slowReaderHold);
            }
            slowDropped = Clock::now() - held;
            notePeak();
        });
        handshakes += slow.webSocketReaders;
        checks.expect(slow.errors.empty(), "round " + std::to_string(round) + ": slow readers " +
                                               std::to_string(slow.httpReaders) + " HTTP + " +
                                               std::to_string(slow.webSocketReaders) +
                                               " WebSocket blocked after " +
                                               std::to_string(slow.bytesSent / 1024) + " KiB sent");
        checks.errors("slow reader", slow.errors);
        if (profile.waitForServerTimeouts) {
            // The result of waitFor is not needed: when it gives up, at least the full hold has
            // passed since the start was noted, so this comparison fails.
            checks.expect(slowDropped < profile.slowReaderHold,
                          "round " + std::to_string(round) + ": server dropped the slow readers " +
                              std::to_string(milliseconds(slowDropped) / 1000) +
                              " s after they "
                              "blocked");
        }

        std::cout << elapsed() << "round " << round << ": oversized input\n";
        const auto oversized = oversizedInput(port, key, profile.oversizedRounds);
        handshakes += oversized.webSocketClients;
        checks.expect(oversized.refusedAsExpected == oversized.sent,
                      "round " + std::to_string(round) + ": oversized " +
                          std::to_string(oversized.refusedAsExpected) + " of " +
                          std::to_string(oversized.sent) + " refused with 1009/431/413");
        checks.errors("oversized", oversized.errors);
    }

    checks.expect(countIs(profile.streamers),
                  "client count back to " + std::to_string(profile.streamers) +
                      " after the abuse (log: " + std::to_string(latestTotal().value_or(-1)) + ")");
    // Closes the streams, which is why the count of 0 is only expected after it.
    const StreamFigures streams = streamers.finish();
    const auto soakTime = Clock::now() - started;
    checks.expect(streams.failures.empty(),
                  std::to_string(streams.clients - streams.failures.size()) + " of " +
                      std::to_string(streams.clients) + " streams kept their connection");
    checks.errors("stream", streams.failures);
    checks.expect(
        streams.longestPongGap < headerTimeout && streams.longestSendGap < headerTimeout &&
            streams.longestRoundTrip < headerTimeout,
        "longest stall: " + std::to_string(milliseconds(streams.longestPongGap)) +
            " ms between pongs, " + std::to_string(milliseconds(streams.longestSendGap)) +
            " ms between sends, " + std::to_string(milliseconds(streams.longestRoundTrip)) +
            " ms from a ping to its pong (limit 30 s each)");
    checks.expect(countIs(0), "client count 0 once the streams closed");

    const auto report = readClientCountReport(logFile);
    // Both comparisons are exact. A client listed twice or never listed breaks the first, and one
    // that was never unlisted breaks the second. The report is read after the wait for 0, when the
    // last departures should be in the log.
    checks.expect(static_cast<long>(report.connectedLines) == handshakes &&
                      report.disconnectedLines == report.connectedLines,
                  "server listed " + std::to_string(report.connectedLines) + " and unlisted " +
                      std::to_string(report.disconnectedLines) + " clients; the driver made " +
                      std::to_string(handshakes) + " WebSocket connections");

    // Only gives late closes time to finish; the verdict comes from the settled reading below.
    waitFor([&] { return readFootprint(pid).openDescriptors == baseline.openDescriptors; },
            std::chrono::seconds(15));
    const ProcessFootprint after = settledFootprint(pid);
    checks.expect(after.openDescriptors == baseline.openDescriptors,
                  "descriptors " + std::to_string(baseline.openDescriptors) + " before, " +
                      std::to_string(after.openDescriptors) + " after (highest sampled " +
                      std::to_string(peakDescriptors) + ")");
    // Both values are made signed before subtracting, since unsigned ones would wrap when memory
    // has shrunk: 50000 KiB before and 49000 after must give -1000, not a huge growth.
    const long grown =
        static_cast<long>(after.residentKib) - static_cast<long>(baseline.residentKib);
    checks.expect(grown <= profile.residentToleranceKib,
                  "VmRSS " + std::to_string(baseline.residentKib) + " KiB before, " +
                      std::to_string(after.residentKib) + " KiB after (" + std::to_string(grown) +
                      " KiB, tolerance " + std::to_string(profile.residentToleranceKib) +
                      " KiB; highest sampled " + std::to_string(peakResidentKib) + " KiB)");

    // Stopping comes after the last footprint reading, because an ended process has nothing left
    // to read in /proc.
    glideon.process->signal(SIGTERM);
    const int exitCode = glideon.process->wait();
    checks.expect(exitCode == 0, "glideon ended with exit code " + std::to_string(exitCode));

    std::cout << "figures: " << milliseconds(soakTime) / 1000 << " s with " << streams.clients
              << " streams (" << streams.framesSent << " frames, " << streams.pongs << " pongs); "
              << connects << " connects done, " << refused << " connections refused at accept\n";
    // After a failed check the folder stays, so that the server's log can be read.
    if (!checks.failed()) {
        std::filesystem::remove_all(folder);
    }
    return checks.failed() ? 1 : 0;
}

}  // namespace
}  // namespace glideon::soak

// Exit code 2 means that the run was broken off by an exception, from the arguments or from a step
// of the run, and so differs from 1, a run that completed with a failed check.
int main(int argc, char** argv) {
    try {
        return glideon::soak::run(
            glideon::soak::parseSoakArguments(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const std::exception& error) {
        std::cerr << "glideon_soak: " << error.what() << '\n';
        return 2;
    }
}
