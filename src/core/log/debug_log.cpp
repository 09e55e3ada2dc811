/*
 * Sends each log line to the installed sink, or to standard error and the debugger when there is
 * none. One mutex covers both the writing and the swapping of sinks, so a sink is never replaced
 * while it runs.
 */
#include "core/log/debug_log.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "core/platform/debugger_output.h"

namespace glideon {
namespace {

// A function-local static is built on first use, so logging also works during the initialisation
// of other statics.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

void writeToStandardError(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void debugLog(std::string_view line) {
    // The GUI thread logs too (tray, start-with-login), so the sink is guarded.
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        // The sink runs with the mutex held and must not log itself: the mutex is not recursive.
        currentSink()(line);
    } else {
        writeToStandardError(line);
        platform::writeDebuggerOutput(line);
    }
}

ScopedLogSink::ScopedLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    previous_ = std::exchange(currentSink(), std::move(sink));
}

ScopedLogSink::~ScopedLogSink() {
    std::lock_guard lock(sinkMutex());
    // Nested sinks must end in reverse order, or an outdated one is put back.
    currentSink() = std::move(previous_);
}

}  // namespace glideon

namespace glideon {

void debugLogError(std::string_view prefix, std::string_view description,
                   std::source_location where) {
    debugLog(std::string(prefix) + std::string(description));
    debugLog("Stack trace: at " + std::string(where.function_name()) + " (" +
             std::filesystem::path(where.file_name()).filename().string() + ":" +
             std::to_string(where.line()) + ")");
}

}  // namespace glideon
