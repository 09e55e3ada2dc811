#pragma once

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <map>

namespace glideon {

// Limits how many requests without the right key one peer address may have checked per time
// window, so that nobody on the network can walk the key space. A peer that has used up its
// budget is refused without a key comparison until its window ends, the right key included.
class RefusalBudget {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr int defaultBudget = 20;
    static constexpr std::chrono::seconds defaultWindow{60};

    explicit RefusalBudget(int budget = defaultBudget,
                           std::chrono::steady_clock::duration window = defaultWindow)
        : budget_(budget), window_(window) {}

    // True while `peer` may still have its key checked.
    bool allowsCheck(const boost::asio::ip::address& peer, Clock::time_point now);

    // Counts one refused request of `peer`. True for the first refusal of a window: the
    // caller logs once per peer and window.
    bool recordRefusal(const boost::asio::ip::address& peer, Clock::time_point now);

    int budget() const { return budget_; }
    std::chrono::steady_clock::duration window() const { return window_; }

  private:
    struct Window {
        Clock::time_point start;
        int refused = 0;
    };

    void forgetEndedWindows(Clock::time_point now);

    int budget_;
    Clock::duration window_;
    std::map<boost::asio::ip::address, Window> windows_;
};

}  // namespace glideon
