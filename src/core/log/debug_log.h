#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace glideon {

// The debug log: one plain line per event, no level, no time stamp. Lines go to standard
// error unless a sink is installed (tests capture them that way).
void debugLog(std::string_view line);

using LogSink = std::function<void(std::string_view line)>;

// Replaces the sink for the lifetime of this object and restores the previous one after.
class ScopedLogSink {
  public:
    explicit ScopedLogSink(LogSink sink);
    ~ScopedLogSink();
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

  private:
    LogSink previous_;
};

// Writes `prefix + description`, then "Stack trace: " with the place the error was caught.
void debugLogError(std::string_view prefix, std::string_view description,
                   std::source_location where = std::source_location::current());

}  // namespace glideon
