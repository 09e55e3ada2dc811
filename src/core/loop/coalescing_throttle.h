#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>

namespace glideon {

// Runs an asynchronous job a quiet period after it is asked for, and at most once per period:
// requests while the job waits fold into that run, requests while it runs into one more run
// a period after it ends. On the loop only; the job calls `finished` exactly once.
class CoalescingThrottle {
  public:
    using Job = std::function<void(std::function<void()> finished)>;

    CoalescingThrottle(boost::asio::io_context& context, std::chrono::milliseconds period, Job job);
    ~CoalescingThrottle();
    CoalescingThrottle(const CoalescingThrottle&) = delete;
    CoalescingThrottle& operator=(const CoalescingThrottle&) = delete;

    void request();

  private:
    struct State;
    static void arm(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

}  // namespace glideon
