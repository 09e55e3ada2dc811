#include "core/server/silence_watch.h"

#include <boost/asio/error.hpp>
#include <memory>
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
    // A watch that ends cancels its wait, but a wait that had completed already still runs its
    // handler: the token tells it whether the watch is still there.
    timer_.async_wait([this, alive = std::weak_ptr<char>(alive_)](boost::system::error_code error) {
        if (!error && !alive.expired() && running_) {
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
        const std::weak_ptr<char> alive = alive_;
        ping_();
        if (alive.expired()) {
            return;  // the ping ended the connection, and the watch with it
        }
    }
    // Heard meanwhile: the next ping is due a full pause after it.
    waitUntil(lastHeard_ + (pinged_ ? dropAfter_ : pingAfter_));
}

}  // namespace glideon
