#include "system/idle_syscalls.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace glideon::bench {

namespace {

// The "calls" column of the summary's "total" line; strace writes no table at all when it saw
// no call.
double totalCalls(const std::string& summaryFile) {
    std::ifstream summary(summaryFile);
    std::string line;
    while (std::getline(summary, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        if (words.size() >= 5 && words.back() == "total") {
            return std::stod(words[3]);
        }
    }
    return 0;
}

}  // namespace

double systemCallsPerMinute(pid_t pid, std::chrono::seconds interval,
                            const std::string& summaryFile) {
    testing::ChildProcess strace(
        {"strace", "-c", "-f", "-q", "-p", std::to_string(pid), "-o", summaryFile}, {}, false);
    std::this_thread::sleep_for(interval);
    strace.signal(SIGINT);
    // strace ends with 128 + SIGINT after a summary that SIGINT asked for.
    if (const int code = strace.wait(); code != 0 && code != 128 + SIGINT) {
        throw std::runtime_error("strace failed on process " + std::to_string(pid));
    }
    return totalCalls(summaryFile) * 60.0 / static_cast<double>(interval.count());
}

}  // namespace glideon::bench
