#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/media_control.h"

namespace glideon::testing {

// Stands in for the system's media keys and volume: records every call as "key 0xB0",
// "set 42" or "read", answers reads and settings with the results given to it, and fails on
// request. Answers go out on the loop, never inside the call, as the real back ends do.
class RecordingMediaControl final : public platform::MediaControl {
  public:
    explicit RecordingMediaControl(boost::asio::io_context& context) : context_(context) {}

    void pressMediaKey(std::uint8_t virtualKey, platform::WorkEnded ended) override {
        char text[16];
        std::snprintf(text, sizeof text, "key 0x%02X", static_cast<unsigned>(virtualKey));
        calls.emplace_back(text);
        if (throwOnUse) {
            throw std::runtime_error("no display");
        }
        boost::asio::post(context_, [ended, error = startError] {
            ended(error ? std::optional<std::string>(error.message()) : std::nullopt);
        });
    }

    void setMasterVolume(std::int64_t percent, platform::ProcessCompletion done) override {
        calls.push_back("set " + std::to_string(percent));
        if (throwOnUse) {
            throw std::runtime_error("no display");
        }
        if (holdSettings) {
            heldSettings.push_back(std::move(done));
            return;
        }
        answer(std::move(done), settingResult);
    }

    void readMasterVolume(platform::ProcessCompletion done) override {
        calls.emplace_back("read");
        if (throwOnUse) {
            throw std::runtime_error("no display");
        }
        if (holdReads) {
            heldReads.push_back(std::move(done));
            return;
        }
        answer(std::move(done), readResult);
    }

    void watchVolume(std::function<void()> changed, FailureReport) override {
        volumeChanged = std::move(changed);
    }

    // Ends the oldest held setting with `result`.
    void finishHeldSetting(platform::ProcessResult result = {0, "", ""}) {
        auto done = std::move(heldSettings.front());
        heldSettings.pop_front();
        answer(std::move(done), std::move(result));
    }

    // Ends the oldest held read with `result`.
    void finishHeldRead(platform::ProcessResult result) {
        auto done = std::move(heldReads.front());
        heldReads.pop_front();
        answer(std::move(done), std::move(result));
    }

    std::vector<std::string> calls;
    // What the service asked to hear of changes made on the PC itself.
    std::function<void()> volumeChanged;
    platform::ProcessResult readResult{0, "50\r\n", ""};
    platform::ProcessResult settingResult{0, "", ""};
    // When set, every child "cannot be started" with this error.
    boost::system::error_code startError;
    bool throwOnUse = false;
    // When set, settings stay running until finishHeldSetting.
    bool holdSettings = false;
    std::deque<platform::ProcessCompletion> heldSettings;
    // When set, reads stay running until finishHeldRead.
    bool holdReads = false;
    std::deque<platform::ProcessCompletion> heldReads;

  private:
    void answer(platform::ProcessCompletion done, platform::ProcessResult result) {
        boost::asio::post(context_, [done = std::move(done), result = std::move(result),
                                     error = startError]() mutable {
            done(error, error ? platform::ProcessResult{} : std::move(result));
        });
    }

    boost::asio::io_context& context_;
};

}  // namespace glideon::testing
