#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace glideon::bench {

// System calls per minute that process `pid` (all of its threads) makes during `interval`,
// counted by `strace -c -f -p`; strace's summary is kept in `summaryFile`.
double systemCallsPerMinute(pid_t pid, std::chrono::seconds interval,
                            const std::string& summaryFile);

}  // namespace glideon::bench
