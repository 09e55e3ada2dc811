/*
 * Registers a log sink whose callback stores each line and wakes any waiting test. The stored
 * lines and the queries on them share one mutex, so a test may ask while other threads log.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/debug_log.h"

namespace glideon::testing {

// Collects debug log lines (from any thread) for the lifetime of the object.
class LogCapture {
  public:
    LogCapture()
        : sink_([this](std::string_view line) {
              {
                  std::lock_guard lock(mutex_);
                  lines_.emplace_back(line);
              }
              // Notified after the lock is released, so a woken waiter does not block on it at
              // once.
              changed_.notify_all();
          }) {}

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

    // Waits until `line` has been logged `times` times; false if it did not happen in time.
    bool waitFor(const std::string& line, int times = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        // Lines stored before the call count too, so a line logged early is not missed; clear()
        // starts the count afresh.
        return changed_.wait_for(lock, limit, [&] { return countLocked(line) >= times; });
    }

    int count(const std::string& line) const {
        std::lock_guard lock(mutex_);
        return countLocked(line);
    }

    bool containsPrefix(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_) {
            if (line.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

  private:
    // The caller must hold mutex_, which is not recursive; that is why waitFor's predicate uses
    // this and not count().
    int countLocked(const std::string& line) const {
        int found = 0;
        for (const auto& logged : lines_) {
            found += logged == line ? 1 : 0;
        }
        return found;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    // Declared last: made after the members its callback uses, and destroyed before them.
    ScopedLogSink sink_;
};

}  // namespace glideon::testing
