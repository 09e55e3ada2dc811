/*
 * Runs a separate pulseaudio process and redirects this process's environment to it for the
 * object's lifetime. The constructor makes the folder, spawns the daemon, sets the client
 * variables and polls with pactl until the daemon answers; stop undoes this and also serves the
 * failed start. The static pactl helpers take no object: they reach whichever server the
 * environment names, so they belong to the time while an instance lives.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/linux/pactl_volume.h"
#include "support/process_run.h"
#include "support/scoped_environment_variable.h"

namespace glideon::testing {

// A PulseAudio daemon of its own for one test: a null sink as the only (and so default) sink,
// its socket, runtime folder and home in a fresh temporary folder, no D-Bus. While it lives,
// this process's environment points every PulseAudio client (pactl, and children such as a
// glideon under test) at it and forbids autospawning, so the user's own sound server is
// never reached.
class PrivatePulseAudio {
  public:
    PrivatePulseAudio() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/glideon-pulse-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        folder_ = pattern;
        for (const char* name : {"runtime", "home", "state"}) {
            std::filesystem::create_directory(folder_ / name);
            // The mode create_directory gives depends on the umask; this makes it owner-only
            // regardless.
            chmod((folder_ / name).c_str(), 0700);
        }
        const std::string socket = (folder_ / "native").string();
        const std::string clientConfig = (folder_ / "client.conf").string();
        writeFile(clientConfig, "autospawn = no\n");

        const std::string path =
            std::getenv("PATH") == nullptr ? "/usr/bin:/bin" : std::getenv("PATH");
        // The daemon gets this list instead of the inherited environment, so of the user's
        // settings only PATH gets through.
        std::vector<std::string> environment{
            "PATH=" + path,
            "HOME=" + (folder_ / "home").string(),
            "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string(),
            "PULSE_RUNTIME_PATH=" + (folder_ / "runtime" / "pulse").string(),
            "PULSE_STATE_PATH=" + (folder_ / "state").string(),
            "DBUS_SESSION_BUS_ADDRESS=disabled:",
        };
        // -n skips the default startup script, leaving just the two modules loaded here.
        // --daemonize=no keeps the spawned pid the daemon's own, which stop relies on, and
        // --exit-idle-time=-1 keeps it running while no client is connected.
        std::vector<std::string> arguments{
            "pulseaudio",
            "-n",
            "--daemonize=no",
            "--exit-idle-time=-1",
            "--use-pid-file=no",
            "--disable-shm=yes",
            "--log-target=stderr",
            "--log-level=error",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
            "--load=module-null-sink sink_name=glideon_test",
        };
        pid_ = spawn(arguments, environment);

        // Set before the first pactl call below, which has to find the private socket.
        variables_.emplace_back("PULSE_SERVER", ("unix:" + socket).c_str());
        variables_.emplace_back("PULSE_CLIENTCONFIG", clientConfig.c_str());
        // Clients would otherwise make a cookie file in the user's home.
        variables_.emplace_back("PULSE_COOKIE", (folder_ / "cookie").c_str());

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // The socket appears some time after the spawn, so failures are expected at first. The
        // deadline is checked between attempts; a single attempt is bounded by runToEnd's own 20
        // seconds.
        while (!pactl({"info"})) {
            if (std::chrono::steady_clock::now() > deadline) {
                // A destructor does not run for an object whose constructor throws, so the daemon
                // and folder are cleared away here.
                stop();
                throw std::runtime_error("the private PulseAudio did not come up");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    ~PrivatePulseAudio() { stop(); }

    PrivatePulseAudio(const PrivatePulseAudio&) = delete;
    PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

    // pactl's standard output, or nothing when it failed.
    static std::optional<std::string> pactl(const std::vector<std::string>& arguments) {
        const auto outcome = runToEnd("pactl", arguments);
        // Three different failures: no completion in time, an error reported by the runner, and a
        // non-zero exit code.
        if (!outcome || outcome->error || outcome->result.exitCode != 0) {
            return std::nullopt;
        }
        return outcome->result.standardOutput;
    }

    // The default sink's volume as pactl shows it.
    static std::optional<long long> sinkVolume() {
        const auto output = pactl({"get-sink-volume", "@DEFAULT_SINK@"});
        // The text is read by the platform code's own parser, so a test that uses this depends on
        // that parser as well.
        return output ? platform::pactlVolumePercent(*output) : std::nullopt;
    }

    static bool setSinkVolume(int percent) {
        // The percent sign matters: pactl reads a bare integer as a raw volume, so 50 must go out
        // as "50%".
        return pactl({"set-sink-volume", "@DEFAULT_SINK@", std::to_string(percent) + "%"})
            .has_value();
    }

  private:
    static void writeFile(const std::string& path, const std::string& text) {
        FILE* file = std::fopen(path.c_str(), "w");
        if (file == nullptr) {
            throw std::runtime_error("cannot write " + path);
        }
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }

    // The vectors are taken by value because exec-style calls want char*, and data() on these
    // copies gives writable strings that last until the spawn returns.
    static pid_t spawn(std::vector<std::string> arguments, std::vector<std::string> environment) {
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Keeps the daemon off the test's own standard input; output and error stay inherited.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            throw std::runtime_error("cannot start pulseaudio (Debian package pulseaudio)");
        }
        return pid;
    }

    // The daemon is waited for before its folder goes, so it is no longer using the files there.
    // Resetting pid_ makes a second call skip the signal. SIGTERM lets the daemon shut down by
    // itself, and the wait for that has no time limit.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        variables_.clear();
        std::error_code ignored;
        // The error_code form does not throw on a file system error, which matters because the
        // destructor calls this.
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    // A list builds its elements in place and never relocates them, so each variable is set and
    // restored exactly once.
    std::list<ScopedEnvironmentVariable> variables_;
};

}  // namespace glideon::testing
