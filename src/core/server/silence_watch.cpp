#include "core/server/silence_watch.h"

#include <boost/asio/error.hpp>
#include <utility>

namespace glideon {

SilenceWatch::SilenceWatch(const boost::asio::any_io_executor& executor, Clock::duration pingAfter,
                           Clock::duration dropAfter)
    : timer_(executor), pingAfter_(pingAfter), dropAfter_(dropAfter) {}

void SilenceWatch::start(std::function<void()> ping, std::function<void()> silent) {
    ping_ = std::move(ping);
    silent_ = std::move(silent);
    running_ = true;
    heard();
    waitUntil(lastHeard_ + pingAfter_);
}

void SilenceWatch::stop() {
    running_ = false;
    timer_.cancel();
}

void SilenceWatch::waitUntil(Clock::time_point deadline) {
    timer_.expires_at(deadline);
    // A destroyed watch cancels the wait: the handler then touches nothing.
    timer_.async_wait([this](boost::system::error_code error) {
        if (!error && running_) {
            check();
        }
    });
}

void SilenceWatch::check() {
    const auto silence = Clock::now() - lastHeard_;
    if (silence >= dropAfter_) {
        running_ = false;
        silent_();
        return;
    }
    // The wake after a ping comes a pause after the ping, when the answer to it is a few
    // milliseconds younger than that: a ping due so soon is sent now, not at a second wake.
    if (silence + pingAfter_ / 8 >= pingAfter_ && !pinged_) {
        pinged_ = true;
        ping_();
    }
    // Heard meanwhile: the next ping is due a full pause after it.
    waitUntil(lastHeard_ + (pinged_ ? dropAfter_ : pingAfter_));
}

}  // namespace glideon
