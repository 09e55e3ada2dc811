/*
 * Delays a job by one period and folds further requests into as few runs as possible. A request
 * arms the timer, the timer starts the job, and the job's `finished` callback arms it again if a
 * request came meanwhile. The flags have no lock, so everything must happen on the loop.
 */
#include "core/loop/coalescing_throttle.h"

#include <utility>

namespace glideon {

// Shared with the timer's and the job's handlers, which may outlive the throttle.
struct CoalescingThrottle::State {
    State(boost::asio::io_context& context, std::chrono::milliseconds period, Job job)
        : timer(context), period(period), job(std::move(job)) {}

    boost::asio::steady_timer timer;
    std::chrono::milliseconds period;
    Job job;
    bool armed = false;
    bool running = false;
    bool again = false;
    bool gone = false;
};

CoalescingThrottle::CoalescingThrottle(boost::asio::io_context& context,
                                       std::chrono::milliseconds period, Job job)
    : state_(std::make_shared<State>(context, period, std::move(job))) {}

CoalescingThrottle::~CoalescingThrottle() {
    state_->gone = true;
    state_->timer.cancel();
}

void CoalescingThrottle::request() {
    if (state_->running) {
        state_->again = true;
    } else if (!state_->armed) {
        arm(state_);
    }
}

void CoalescingThrottle::arm(const std::shared_ptr<State>& state) {
    state->armed = true;
    state->timer.expires_after(state->period);
    state->timer.async_wait([state](boost::system::error_code error) {
        state->armed = false;
        // `gone` is tested as well, because cancelling cannot recall a handler that is already
        // queued with success.
        if (error || state->gone) {
            return;
        }
        // Set before the call, since the job may finish before it returns.
        state->running = true;
        state->job([state] {
            if (state->gone) {
                return;
            }
            state->running = false;
            if (std::exchange(state->again, false)) {
                arm(state);
            }
        });
    });
}

}  // namespace glideon
