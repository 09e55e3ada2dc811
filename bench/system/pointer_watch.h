#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace glideon::bench {

using Clock = std::chrono::steady_clock;

struct PointerSighting {
    Clock::time_point when;
    int x = 0;
    int y = 0;
};

// Watches the pointer of an X display the way an application sees it: MotionNotify events on
// the root window (the pointer is over the root on a bare Xvfb), each stamped when it
// arrives by a thread that waits on the connection. No polling: XQueryPointer in a loop would
// compete for the X server with the program being measured.
class PointerWatch {
  public:
    explicit PointerWatch(const std::string& display);
    ~PointerWatch();
    PointerWatch(const PointerWatch&) = delete;
    PointerWatch& operator=(const PointerWatch&) = delete;

    // Moves the pointer to (x, y) with XTest from a connection of its own and waits until the
    // watch has seen it there; forgets what was seen before.
    void placeAt(int x, int y);
    // Sends one XTest motion to (x, y) and flushes; returns at once.
    void injectMotion(int x, int y);

    // What was seen since the last placeAt.
    std::vector<PointerSighting> sightings();
    // Waits until a sighting satisfies `match`; returns it, or nothing after `limit`.
    template <typename Match>
    std::optional<PointerSighting> waitFor(Match match, std::chrono::milliseconds limit);

  private:
    void watch();

    struct DisplayConnections;
    std::unique_ptr<DisplayConnections> displays_;
    std::mutex mutex_;
    std::condition_variable seen_;
    std::vector<PointerSighting> sightings_;
    bool stopping_ = false;
    std::thread thread_;
};

template <typename Match>
std::optional<PointerSighting> PointerWatch::waitFor(Match match, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::size_t checked = 0;
    std::optional<PointerSighting> found;
    seen_.wait_for(lock, limit, [&] {
        for (; checked < sightings_.size(); ++checked) {
            if (match(sightings_[checked])) {
                found = sightings_[checked];
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace glideon::bench
