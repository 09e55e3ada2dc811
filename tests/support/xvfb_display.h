#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace glideon::testing {

// A private Xvfb server on the first free display number (Xvfb picks it and reports it
// through -displayfd), with one screen of the given size. Stopped at destruction.
class XvfbDisplay {
  public:
    explicit XvfbDisplay(const std::string& screen = "1024x768x24") : screen_(screen) { start({}); }

    ~XvfbDisplay() { stop(); }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return name_; }

    // Ends the server, as a crash or a logout would; its clients lose their connection.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    // A new server on the same display number, once the old one is stopped.
    void restart() {
        stop();
        start(name_);
    }

  private:
    // Starts Xvfb on `display`, or on a free number when it is empty, and waits until it is
    // ready (Xvfb writes the number to -displayfd then).
    void start(const std::string& display) {
        int fds[2];
        if (pipe(fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        const std::string fd = std::to_string(fds[1]);
        std::vector<const char*> argv{"Xvfb"};
        if (!display.empty()) {
            argv.push_back(display.c_str());
        }
        for (const char* argument :
             {"-displayfd", fd.c_str(), "-screen", "0", screen_.c_str(), "-nolisten", "tcp"}) {
            argv.push_back(argument);
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawnp(&pid_, "Xvfb", &actions, nullptr,
                                       const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (error != 0) {
            close(fds[0]);
            pid_ = -1;
            throw std::runtime_error("cannot start Xvfb");
        }
        std::string number;
        pollfd entry{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&entry, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number.push_back(c);
        }
        close(fds[0]);
        if (number.empty()) {
            throw std::runtime_error("Xvfb reported no display");
        }
        name_ = ":" + number;
    }

    std::string screen_;
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace glideon::testing
