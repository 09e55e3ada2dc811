#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>

namespace glideon {

// Finds a peer that went away without closing: after `pingAfter` of silence (or nearly: see
// check()) it asks for a ping, after `dropAfter` it reports the peer silent (once). Anything heard
// starts the silence again. Its timer is armed for the next deadline only, never per message: a
// timer moved for every message costs a system call each.
class SilenceWatch {
  public:
    using Clock = std::chrono::steady_clock;

    SilenceWatch(const boost::asio::any_io_executor& executor, Clock::duration pingAfter,
                 Clock::duration dropAfter);
    SilenceWatch(const SilenceWatch&) = delete;
    SilenceWatch& operator=(const SilenceWatch&) = delete;

    // Starts counting from now. `ping` and `silent` run on the executor, never after stop()
    // or the end of the watch.
    void start(std::function<void()> ping, std::function<void()> silent);
    void heard() {
        lastHeard_ = Clock::now();
        pinged_ = false;
    }
    void stop();

  private:
    void waitUntil(Clock::time_point deadline);
    void check();

    boost::asio::steady_timer timer_;
    Clock::duration pingAfter_;
    Clock::duration dropAfter_;
    Clock::time_point lastHeard_{};
    bool pinged_ = false;
    bool running_ = false;
    std::function<void()> ping_;
    std::function<void()> silent_;
    // Expires with the watch; its wait's handler holds a weak reference.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace glideon
