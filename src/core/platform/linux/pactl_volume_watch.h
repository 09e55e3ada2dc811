#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/linux/streaming_process.h"

namespace glideon::platform {

// Follows PulseAudio's events through one long-lived `pactl subscribe` child and calls
// `changed` for each event on a sink or on the server (the default sink). A child that ends
// is started again, after a pause that grows while it keeps failing; each failure goes to
// `failed`. pactl is looked for on PATH until it is found, then started from there (and looked
// for again only when it can no longer be started). Ending the watch ends the child.
class PactlVolumeWatch {
  public:
    PactlVolumeWatch(boost::asio::io_context& context, std::function<void()> changed,
                     std::function<void(const std::string&)> failed);
    ~PactlVolumeWatch();
    PactlVolumeWatch(const PactlVolumeWatch&) = delete;
    PactlVolumeWatch& operator=(const PactlVolumeWatch&) = delete;

  private:
    struct State;
    static void start(const std::shared_ptr<State>& state);
    static void ended(const std::shared_ptr<State>& state, boost::system::error_code error,
                      const ProcessResult& result);
    // Starts the child again after the pause that its last run earned.
    static void restartLater(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

// Whether one line of `pactl subscribe` tells of a change that may move the default sink's
// volume: an event on a sink ("Event 'change' on sink #0") or on the server.
bool pactlEventMayChangeVolume(std::string_view line);

}  // namespace glideon::platform
