#pragma once

#include <stdexcept>
#include <utility>
#include <vector>

#include "core/platform/machine_suspend.h"

namespace glideon::testing {

// Stands in for the operating system's suspend: counts the requests and keeps each one's
// completion, so a test decides how the child ends. Throws on request instead.
class RecordingSuspend final : public platform::MachineSuspend {
  public:
    void suspendMachine(platform::ProcessCompletion done) override {
        ++requests;
        if (throwOnUse) {
            throw std::runtime_error("too many open files");
        }
        pending.push_back(std::move(done));
    }

    // Ends the oldest pending request as a child that ran would end.
    void finish(int exitCode, std::string standardError) {
        finishWith({}, {exitCode, "", std::move(standardError)});
    }
    void finishWith(boost::system::error_code error, platform::ProcessResult result) {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(error, std::move(result));
    }

    int requests = 0;
    bool throwOnUse = false;
    std::vector<platform::ProcessCompletion> pending;
};

}  // namespace glideon::testing
