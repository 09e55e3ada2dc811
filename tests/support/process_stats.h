#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace glideon::testing {

// What another process holds and has used, read from /proc from the outside.

// Its VmRSS in KiB; nothing when /proc has none for it (the process is gone).
inline std::optional<std::uint64_t> residentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stoull(line.substr(6));
        }
    }
    return std::nullopt;
}

// The entries of /proc/PID/fd; 0 when the process is gone.
inline std::size_t openDescriptorCount(pid_t pid) {
    std::size_t count = 0;
    std::error_code ignored;
    for (auto entry =
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored);
         entry != std::filesystem::directory_iterator(); entry.increment(ignored)) {
        ++count;
    }
    return count;
}

// The CPU time (user and system, all threads) it has used so far, in seconds; throws when
// /proc has none for it.
inline double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name in parentheses, from the third (state) on; utime and
    // stime are the 14th and 15th, in clock ticks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) {
        values.push_back(value);
    }
    if (values.size() < 13) {
        throw std::runtime_error("no CPU times for process " + std::to_string(pid));
    }
    return static_cast<double>(std::stoull(values[11]) + std::stoull(values[12])) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace glideon::testing
