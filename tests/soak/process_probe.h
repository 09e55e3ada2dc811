#pragma once

#include <sys/types.h>

#include <cstddef>

#include "support/process_stats.h"

namespace glideon::soak {

// What another process holds, read from /proc from the outside.
struct ProcessFootprint {
    std::size_t residentKib = 0;      // VmRSS
    std::size_t openDescriptors = 0;  // entries of /proc/PID/fd
};

inline ProcessFootprint readFootprint(pid_t pid) {
    return {testing::residentKib(pid).value_or(0), testing::openDescriptorCount(pid)};
}

}  // namespace glideon::soak
