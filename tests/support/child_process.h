/*
 * Starts a program with posix_spawnp and ties its life and the parent's pipe ends to one object.
 * The constructor prepares pipes, arguments and environment, spawns, then closes the ends that
 * belong to the child. From then on readLine cuts lines out of buffer_, refilling it from stdout_,
 * and writeLine feeds stdin_. Either wait or the destructor reaps the child.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace glideon::testing {

// A program started for a test, with its standard output readable line by line, its standard
// error, when a file is named, written to that file, and, when asked for, its standard input
// fed by `writeLine`. Killed (SIGKILL) at destruction unless it has already been waited for.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::string>& extraEnv = {}, bool captureStdout = true,
                 const std::string& standardErrorFile = {}, bool feedStdin = false) {
        int pipeFds[2] = {-1, -1};
        // Both ends are close-on-exec, so the child keeps only the copies that dup2 puts on its
        // standard descriptors. Holding the write end of its own input pipe, it would never see
        // end of file there.
        if (captureStdout && pipe2(pipeFds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        int inputFds[2] = {-1, -1};
        if (feedStdin && pipe2(inputFds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (captureStdout) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        }
        if (feedStdin) {
            posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
        }
        if (!standardErrorFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, standardErrorFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
        environment.insert(environment.end(), extraEnv.begin(), extraEnv.end());
        // Pointers are taken only once `environment` is complete: growing the vector moves its
        // strings, which would leave earlier pointers dangling.
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        const int error = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (captureStdout) {
            // While the parent held this write end, read would never report end of file after the
            // child's exit.
            close(pipeFds[1]);
            stdout_ = pipeFds[0];
        }
        if (feedStdin) {
            close(inputFds[0]);
            stdin_ = inputFds[1];
        }
        if (error != 0) {
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }

    ~ChildProcess() {
        if (pid_ > 0) {
            // SIGKILL cannot be caught, so the waitpid after it does not depend on the program's
            // cooperation.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdin_ >= 0) {
            close(stdin_);
        }
        if (stdout_ >= 0) {
            close(stdout_);
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, or nothing if none came in time.
    std::optional<std::string> readLine(std::chrono::milliseconds limit) {
        // One deadline covers the whole call, so output that trickles in without a line feed does
        // not extend it.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            // Buffered lines come first. After a chunk "a\nb\nc" this call returns "a", the next
            // returns "b" without reading, and "c" stays until its line feed arrives.
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd entry{stdout_, POLLIN, 0};
            // Zero from poll means time ran out, a negative value an error; both give nothing.
            // Without captured output stdout_ is -1, which poll ignores, so the call waits out its
            // limit.
            if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            const ssize_t got = read(stdout_, chunk, sizeof chunk);
            if (got <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Writes `line` and a line feed to the program's standard input.
    void writeLine(const std::string& line) {
        const std::string text = line + "\n";
        // stdin_ is -1 unless feedStdin was set. A partial write counts as a failure too.
        if (stdin_ < 0 ||
            write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            throw std::runtime_error("cannot write to the program's standard input");
        }
    }

    void signal(int number) { kill(pid_, number); }
    pid_t pid() const { return pid_; }

    // Waits for the exit and returns the exit code (128 + signal when killed by one).
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        // The system may reuse a reaped pid, so the destructor must no longer signal it.
        pid_ = -1;
        // An exit with code 3 gives 3; a death by SIGKILL (9) gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    int stdin_ = -1;
    // Bytes already read from the pipe but not yet returned as a line.
    std::string buffer_;
};

}  // namespace glideon::testing
