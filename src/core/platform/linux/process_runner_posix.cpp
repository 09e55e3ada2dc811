#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "core/platform/child_process_run.h"
#include "core/platform/linux/streaming_process.h"
#include "core/platform/process_runner.h"

extern char** environ;

namespace glideon::platform {
namespace {

using boost::asio::posix::stream_descriptor;

struct PosixChild {
    PosixChild(boost::asio::io_context& context, ProcessCompletion done)
        : run(context, std::move(done)),
          standardOutput(context),
          standardError(context),
          reapTimer(context) {}

    ChildProcessRun run;
    stream_descriptor standardOutput;
    stream_descriptor standardError;
    boost::asio::steady_timer reapTimer;
    pid_t pid = -1;
};

int exitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Both pipes are closed, so the child has ended or is about to. waitpid never blocks here:
// until the child can be reaped, it is asked again after a growing pause.
void reap(std::shared_ptr<PosixChild> child, std::chrono::milliseconds pause) {
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(child->pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == child->pid) {
        child->run.exited(exitCodeOf(status));
        return;
    }
    if (reaped < 0) {
        // Someone else reaped it (SIGCHLD set to SIG_IGN); its code is gone.
        child->run.exited(-1);
        return;
    }
    child->reapTimer.expires_after(pause);
    child->reapTimer.async_wait([child, pause](boost::system::error_code error) mutable {
        if (!error) {
            reap(std::move(child), std::min(pause * 2, std::chrono::milliseconds(100)));
        }
    });
}

class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
  public:
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this process ignores or blocks.
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() { closeEnds(); }
    void closeEnds() {
        for (int* end : {&read, &write}) {
            if (*end >= 0) {
                close(*end);
                *end = -1;
            }
        }
    }
    int releaseRead() { return std::exchange(read, -1); }
};

int openPipe(Pipe& pipe) {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        return errno;
    }
    pipe.read = ends[0];
    pipe.write = ends[1];
    return 0;
}

// Starts the child with its output pipes; on failure posts it to `done` and returns nothing.
std::shared_ptr<PosixChild> spawnChild(boost::asio::io_context& context, const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       ProcessCompletion& done) {
    const auto fail = [&](int error) {
        postStartFailure(context, std::move(done),
                         boost::system::error_code(error, boost::system::system_category()));
        return nullptr;
    };
    Pipe output;
    Pipe errors;
    int pipeError = openPipe(output);
    if (pipeError == 0) {
        pipeError = openPipe(errors);
    }
    if (pipeError != 0) {
        return fail(pipeError);
    }

    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), output.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), errors.write, STDERR_FILENO);
    // Nothing else is inherited: Asio opens its sockets without close-on-exec, and a child that
    // outlives the program would otherwise hold its port and its phones' connections open.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    SpawnAttributes attributes;

    std::vector<std::string> argv_storage;
    argv_storage.reserve(arguments.size() + 1);
    argv_storage.push_back(program);
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argv_storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawnError =
        posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    close(std::exchange(output.write, -1));
    close(std::exchange(errors.write, -1));
    if (spawnError != 0) {
        return fail(spawnError);
    }

    auto child = std::make_shared<PosixChild>(context, std::move(done));
    child->pid = pid;
    child->standardOutput.assign(output.releaseRead());
    child->standardError.assign(errors.releaseRead());
    child->run.onStreamsEnded = [weak = std::weak_ptr<PosixChild>(child)] {
        if (auto alive = weak.lock()) {
            reap(std::move(alive), std::chrono::milliseconds(1));
        }
    };
    return child;
}

// Ends the child, unless it has been reaped already (its pid may be another's by then).
class PosixStreamingChild final : public StreamingChild {
  public:
    explicit PosixStreamingChild(std::weak_ptr<PosixChild> child) : child_(std::move(child)) {}
    ~PosixStreamingChild() override {
        if (const auto child = child_.lock(); child && !child->run.hasExited()) {
            kill(child->pid, SIGTERM);
        }
    }
    PosixStreamingChild(const PosixStreamingChild&) = delete;
    PosixStreamingChild& operator=(const PosixStreamingChild&) = delete;

  private:
    std::weak_ptr<PosixChild> child_;
};

}  // namespace

void runProcess(boost::asio::io_context& context, const std::string& program,
                const std::vector<std::string>& arguments, ProcessCompletion done) {
    const auto child = spawnChild(context, program, arguments, done);
    if (!child) {
        return;
    }
    // The read handlers keep the whole child state (and so its descriptors) alive until each
    // stream ends; the reap timer's handler keeps it alive from then on.
    const std::shared_ptr<ChildProcessRun> run(child, &child->run);
    ChildProcessRun::readToEnd(run, child->standardOutput, child->run.result().standardOutput);
    ChildProcessRun::readToEnd(run, child->standardError, child->run.result().standardError);
}

std::unique_ptr<StreamingChild> startStreamingProcess(boost::asio::io_context& context,
                                                      const std::string& program,
                                                      const std::vector<std::string>& arguments,
                                                      std::function<void(std::string_view)> output,
                                                      ProcessCompletion done) {
    const auto child = spawnChild(context, program, arguments, done);
    if (!child) {
        return std::make_unique<PosixStreamingChild>(std::weak_ptr<PosixChild>());
    }
    const std::shared_ptr<ChildProcessRun> run(child, &child->run);
    ChildProcessRun::readPieces(run, child->standardOutput, std::move(output));
    ChildProcessRun::readToEnd(run, child->standardError, child->run.result().standardError);
    return std::make_unique<PosixStreamingChild>(child);
}

}  // namespace glideon::platform
