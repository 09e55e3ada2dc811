#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace glideon::soak {

// What another process holds, read from /proc from the outside.
struct ProcessFootprint {
    std::size_t residentKib = 0;      // VmRSS
    std::size_t openDescriptors = 0;  // entries of /proc/PID/fd
};

inline ProcessFootprint readFootprint(pid_t pid) {
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    ProcessFootprint footprint;
    std::ifstream status(proc / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            footprint.residentKib = std::stoul(line.substr(6));
        }
    }
    std::error_code ignored;
    for (auto entry = std::filesystem::directory_iterator(proc / "fd", ignored);
         entry != std::filesystem::directory_iterator(); entry.increment(ignored)) {
        ++footprint.openDescriptors;
    }
    return footprint;
}

}  // namespace glideon::soak
