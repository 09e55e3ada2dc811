#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/key_typist.h"

namespace glideon::testing {

// Stands in for the desktop's typist: records every request ("keys S" or "clear") and holds
// it open until the test ends it, as a child process that is still running would.
class RecordingKeyTypist final : public platform::KeyTypist {
  public:
    explicit RecordingKeyTypist(boost::asio::io_context& context) : context_(context) {}

    void typeKeys(const std::string& keys, platform::TypingDone done) override {
        record("keys " + keys, std::move(done));
    }

    void clearInput(platform::TypingDone done) override { record("clear", std::move(done)); }

    // Refuses what the real typists refuse at once for every request: a NUL, and a string
    // longer than `longestAccepted`.
    bool accepts(std::string_view keys) const override {
        return keys.find('\0') == std::string_view::npos && keys.size() <= longestAccepted;
    }

    std::size_t longestAccepted = std::string::npos;

    // Ends the oldest open request, as a success or with a failure.
    void finishOldest(bool fail = false) {
        if (open_.empty()) {
            throw std::logic_error("no request is open");
        }
        auto done = std::move(open_.front());
        open_.erase(open_.begin());
        boost::asio::post(context_, [done = std::move(done), fail] {
            done(fail ? std::make_exception_ptr(std::runtime_error("typing failed")) : nullptr);
        });
    }

    std::size_t openCount() const { return open_.size(); }

    std::vector<std::string> requests;

  private:
    void record(std::string request, platform::TypingDone done) {
        requests.push_back(std::move(request));
        open_.push_back(std::move(done));
    }

    boost::asio::io_context& context_;
    std::vector<platform::TypingDone> open_;
};

}  // namespace glideon::testing
