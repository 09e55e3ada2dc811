// Glideon beside the floor of its stack, in one table: control-message throughput, pointer
// latency through the real X11 back end, start-up, memory per client and idle system calls.
// Runs real processes on port 8080 and a private Xvfb: start it in a network namespace of its
// own (bench/run.sh does).
//
//   glideon_system_bench GLIDEON REFERENCE_SERVER RESULTS_DIR [--idle-seconds N] [--frames N]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/private_pulseaudio.h"
#include "support/xvfb_display.h"
#include "system/footprint.h"
#include "system/pointer_latency_x11.h"
#include "system/pointer_watch.h"
#include "system/result_table.h"
#include "system/server_process.h"
#include "system/throughput.h"

namespace {

using namespace glideon::bench;

// Where the benchmark's own progress and errors go, while every child's standard error (the
// servers' debug logs, Xvfb, strace) goes to a file.
std::FILE* console = stderr;

// Flushes after each line, because after divertChildrenOutput `console` is a stream from fdopen,
// which is buffered when it leads to a file or a pipe: without the flush, progress would show up
// late.
void progress(const std::string& text) {
    std::fprintf(console, "%s\n", text.c_str());
    std::fflush(console);
}

// Gives back the line with its prefix, or an empty string when the file cannot be opened or no
// line matches. rfind with position 0 tests the start of the line and does not search further
// along it.
std::string firstLineStarting(const std::string& file, const std::string& prefix) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return line;
        }
    }
    return "";
}

// Returns the first line without its newline, which is the whole content of a one-line file such
// as /proc/loadavg. The format strings that print it add the newline themselves.
std::string readWhole(const std::string& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
}

std::string machine() {
    std::string model = firstLineStarting("/proc/cpuinfo", "model name");
    if (const auto colon = model.find(':'); colon != std::string::npos) {
        // Skips the colon and the one space after it, so "model name : X" becomes "X". Without a
        // matching line `model` stays empty and the parentheses below are printed empty.
        model = model.substr(colon + 2);
    }
    utsname name{};
    uname(&name);
    return std::to_string(std::thread::hardware_concurrency()) + " CPUs (" + model + "), Linux " +
           name.release;
}

// Takes a copy, so sorting leaves the caller's values in the order of the rounds. Of three values
// it picks index 3 / 2 = 1, the middle one; of an even number it would pick the upper of the two
// middle ones. `values` must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The initial values hold for each option the command line leaves out: 60 s of idling and 1 << 20
// = 1,048,576 frames.
struct Options {
    Executables executables;
    std::string resultsDir;
    std::chrono::seconds idleInterval{60};
    std::uint64_t frames = 1 << 20;
};

// Takes three positional arguments, then options in any order. A value that is not a number makes
// stoll or stoull throw, and main reports that like the errors thrown here.
Options parseArguments(int argc, char** argv) {
    if (argc < 4) {
        throw std::runtime_error(
            "usage: glideon_system_bench GLIDEON REFERENCE_SERVER RESULTS_DIR "
            "[--idle-seconds N] [--frames N]");
    }
    Options options;
    options.executables = {argv[1], argv[2]};
    options.resultsDir = argv[3];
    // Each option is a name and its value, hence the step of two: for "--frames 1000" right after
    // the positional arguments, i is 4 and the value is argv[5].
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--idle-seconds") {
            options.idleInterval = std::chrono::seconds(std::stoll(argv[i + 1]));
        } else if (name == "--frames") {
            options.frames = std::stoull(argv[i + 1]);
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    return options;
}

// Servers, strace and Xvfb write to RESULTS_DIR/children.log; the benchmark keeps a copy of
// the real standard error for itself.
void divertChildrenOutput(const std::string& resultsDir) {
    // The copy must come before dup2 below, which makes descriptor 2 point at the log: afterwards
    // the original standard error could no longer be reached.
    const int own = dup(STDERR_FILENO);
    // Close-on-exec applies to this descriptor alone. dup2 clears the flag on descriptor 2, so a
    // child still inherits the log as its standard error.
    const int log = open((resultsDir + "/children.log").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (own < 0 || log < 0 || dup2(log, STDERR_FILENO) < 0) {
        throw std::runtime_error("cannot open " + resultsDir + "/children.log");
    }
    close(log);
    // dup does not carry over close-on-exec, so it is set here; otherwise a child would inherit
    // the real standard error as an extra open descriptor.
    fcntl(own, F_SETFD, FD_CLOEXEC);
    // `console` changes last: if a step above fails, it is still stderr, and descriptor 2 still
    // leads to the original place, so the error is seen.
    console = fdopen(own, "w");
}

// Keeps every child away from this machine's desktop bus, settings and running Glideon, and lets
// this process hold a thousand client sockets. The sound server is the run's own (see run()).
void prepareEnvironment(const std::string& resultsDir, const std::string& display) {
    // A process may raise its soft limit up to the hard one without privileges. Children inherit
    // the raised limit, as they do the variables set below, so all of this must come before the
    // first server starts.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    setenv("DISPLAY", display.c_str(), 1);
    const std::string config = resultsDir + "/config";
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // A Glideon of the user's (or of a test) elsewhere on this machine is not "already running"
    // for the servers measured here.
    const std::string runtime = std::filesystem::absolute(resultsDir + "/runtime").string();
    std::filesystem::create_directories(runtime);
    // The XDG base directory specification wants the runtime directory to be open to its owner
    // alone, and programs may refuse one that is not.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // An inherited value such as "offscreen" would keep a Qt program from drawing on the private
    // display, where the QR code of the desktop app is read.
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The percentiles cover only the frames that were seen, so they stand for the run only if none is
// missing. With 4,998 of 5,000 seen this throws, and run ends before it prints the table.
void addLatencyRows(ResultTable& table, const std::string& name, const LatencyFigures& glideon,
                    const LatencyFigures& floor) {
    table.add(name + ", p50 (ms)", glideon.p50, std::nullopt, floor.p50, 2);
    table.add(name + ", p99 (ms)", glideon.p99, std::nullopt, floor.p99, 2);
    table.add(name + ", max (ms)", glideon.max, std::nullopt, floor.max, 2);
    if (glideon.seen != glideon.frames || floor.seen != floor.frames) {
        throw std::runtime_error(
            name + ": moves not seen (Glideon " + std::to_string(glideon.seen) + " of " +
            std::to_string(glideon.frames) + ", floor " + std::to_string(floor.seen) + " of " +
            std::to_string(floor.frames) + ")");
    }
}

// Walks the three `steps` lists by the index of clientSteps, so each Footprint must hold one entry
// per step, in the same order.
void addFootprintRows(ResultTable& table, const Footprint& headless, const Footprint& desktop,
                      const Footprint& reference) {
    const auto mib = [](std::uint64_t kib) { return static_cast<double>(kib) / 1024.0; };
    table.add("start to listening (ms)", headless.startToListeningMs, desktop.startToListeningMs,
              reference.startToListeningMs, 1);
    table.add("resident memory idle (MiB)", mib(headless.idleKiB), mib(desktop.idleKiB),
              mib(reference.idleKiB), 1);
    for (std::size_t i = 0; i < clientSteps.size(); ++i) {
        const auto& h = headless.steps[i];
        const auto& d = desktop.steps[i];
        const auto& r = reference.steps[i];
        const std::string attempts = std::to_string(clientSteps[i]) + " attempts";
        table.add("clients connected, " + attempts, static_cast<double>(h.connected),
                  static_cast<double>(d.connected), static_cast<double>(r.connected), 0, false);
        table.add("resident memory, " + attempts + " (MiB)", mib(h.residentKiB), mib(d.residentKiB),
                  mib(r.residentKiB), 1);
        // Spreads the growth since idle over the clients that did connect, not over the attempts:
        // 20,480 KiB idle and 30,720 KiB with 100 connected give 102.4 KiB each. Converting before
        // subtracting lets a step below idle come out negative, and no connection at all gives "-"
        // in the table.
        const auto perClient = [](const Footprint& f,
                                  const ClientStep& s) -> std::optional<double> {
            if (s.connected == 0) {
                return std::nullopt;
            }
            return (static_cast<double>(s.residentKiB) - static_cast<double>(f.idleKiB)) /
                   static_cast<double>(s.connected);
        };
        table.add("per-client cost, " + attempts + " (KiB)", perClient(headless, h),
                  perClient(desktop, d), perClient(reference, r), 1);
    }
    table.add("system calls per minute, no client", headless.noClientSystemCallsPerMinute,
              desktop.noClientSystemCallsPerMinute, reference.noClientSystemCallsPerMinute);
    table.add("system calls per minute, 100 clients idle", headless.idleSystemCallsPerMinute,
              desktop.idleSystemCallsPerMinute, reference.idleSystemCallsPerMinute);
}

// The order of the set-up matters: the directory must exist before the log is opened in it, and
// both the log and the environment must be in place before the servers that inherit them. Locals
// are destroyed in reverse, so `watch` closes its X connections before `xvfb` goes.
int run(const Options& options) {
    std::filesystem::create_directories(options.resultsDir);
    divertChildrenOutput(options.resultsDir);
    // Read before any child runs, so it shows the load that other work puts on the machine.
    const std::string loadBefore = readWhole("/proc/loadavg");
    glideon::testing::XvfbDisplay xvfb("1024x768x24");
    prepareEnvironment(options.resultsDir, xvfb.name());
    // A PC has a sound server, which Glideon follows for the volume: a private PulseAudio with
    // a null sink, which every server started from here reaches (and no other).
    const glideon::testing::PrivatePulseAudio sound;
    PointerWatch watch(xvfb.name());
    ResultTable table;
    const auto summary = [&](const std::string& name) {
        return options.resultsDir + "/strace-" + name;
    };

    progress("start-up, memory and idle system calls: glideon --headless");
    const Footprint headless =
        measureFootprint(ServerKind::Headless, options.executables, xvfb.name(),
                         options.idleInterval, summary("headless"));
    progress("start-up, memory and idle system calls: the desktop app");
    const Footprint desktop =
        measureFootprint(ServerKind::DesktopApp, options.executables, xvfb.name(),
                         options.idleInterval, summary("desktop"));
    progress("start-up, memory and idle system calls: the reference server");
    const Footprint reference =
        measureFootprint(ServerKind::Reference, options.executables, xvfb.name(),
                         options.idleInterval, summary("reference"));

    progress("throughput and pointer latency");
    // This one server stays up for the throughput rounds and the latency runs, and its key opens
    // the connections of both.
    RunningServer glideon = startServer(ServerKind::Headless, options.executables, xvfb.name());
    // Glideon already holds serverPort, 8080, so the reference server listens on 8081 and both can
    // run side by side.
    constexpr std::uint16_t referencePort = serverPort + 1;
    // Started directly, because startServer would pass serverPort to it and wait on that port,
    // where Glideon already answers.
    glideon::testing::ChildProcess referenceServer(
        {options.executables.referenceServer, std::to_string(referencePort)});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const ThroughputLoad load(options.frames);
    std::vector<Throughput> glideonRuns;
    std::vector<Throughput> referenceRuns;
    std::vector<double> ceilings;
    // Each round measures the reference, Glideon and the client alone in turn, so a slow change in
    // the machine's load touches all three instead of favouring one.
    for (int round = 0; round < 3; ++round) {
        referenceRuns.push_back(referenceThroughput(referencePort, referenceServer, load));
        glideonRuns.push_back(
            glideonThroughput(serverPort, glideon.key, *glideon.process, watch, load));
        ceilings.push_back(clientCeiling(load));
    }
    // `figure` picks the member to compare. Each figure gets its own median, so the two rows of
    // one server may come from different rounds.
    const auto medianOf = [](const std::vector<Throughput>& runs, double Throughput::*figure) {
        std::vector<double> values;
        for (const auto& run : runs) {
            values.push_back(run.*figure);
        }
        return median(values);
    };
    table.add("control messages per second (\"mouse_move\", 1 connection)",
              medianOf(glideonRuns, &Throughput::framesPerSecond), std::nullopt,
              medianOf(referenceRuns, &Throughput::framesPerSecond));
    table.add("control messages per CPU second of the server",
              medianOf(glideonRuns, &Throughput::framesPerCpuSecond), std::nullopt,
              medianOf(referenceRuns, &Throughput::framesPerCpuSecond));

    // The runs share `watch` and must follow one another: each begins with placeAt, which clears
    // the sightings. Each Glideon run is followed by the floor at the same pace.
    const auto isolated = glideonPointerLatency(serverPort, glideon.key, watch, Pace::Isolated);
    const auto isolatedFloor = xtestPointerLatency(watch, Pace::Isolated);
    const auto stream = glideonPointerLatency(serverPort, glideon.key, watch, Pace::Stream);
    const auto streamFloor = xtestPointerLatency(watch, Pace::Stream);
    addLatencyRows(table, "frame to pointer, isolated frames", isolated, isolatedFloor);
    addLatencyRows(table, "frame to pointer, 1,000 frames/s", stream, streamFloor);
    stopServer(glideon);

    // Measured first but added last, so the table opens with throughput and latency.
    addFootprintRows(table, headless, desktop, reference);

    std::printf("machine: %s\nload average before: %s\nload average after: %s\n", machine().c_str(),
                loadBefore.c_str(), readWhole("/proc/loadavg").c_str());
    std::printf(
        "throughput: %llu frames per round, median of 3 rounds; client alone: %.0f frames/s "
        "(median)\n",
        static_cast<unsigned long long>(load.frames()), median(ceilings));
    std::printf(
        "reference of the latency rows: XTest motion sent by the benchmark itself; idle "
        "system calls over %lld s; sound server: a private PulseAudio (null sink)\n\n",
        static_cast<long long>(options.idleInterval.count()));
    // Printed at the very end: a measurement that throws leaves no partial table on standard
    // output.
    table.print(stdout);
    return 0;
}

}  // namespace

// Catching here also guarantees that the stack unwinds and the destructors of run's locals are
// called, which C++ does not promise for an exception nobody catches.
int main(int argc, char** argv) {
    try {
        return run(parseArguments(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(console, "glideon_system_bench: %s\n", error.what());
        return 1;
    }
}
