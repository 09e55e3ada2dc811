/*
 * Keeps a `pactl subscribe` child running and turns its output into calls of `changed`. start
 * launches the child, whose output callback cuts the pieces into lines; ended reports a failed run
 * and hands over to restartLater, whose timer calls start again. They work on one shared State
 * that the callbacks hold only weakly, so destroying the watch breaks the cycle.
 */
#include "core/platform/linux/pactl_volume_watch.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/platform/executable_search.h"

namespace glideon::platform {
namespace {

constexpr auto firstRestartPause = std::chrono::seconds(1);
constexpr auto longestRestartPause = std::chrono::seconds(60);

}  // namespace

struct PactlVolumeWatch::State {
    State(boost::asio::io_context& context, std::function<void()> changed,
          std::function<void(const std::string&)> failed)
        : context(context),
          restartTimer(context),
          changed(std::move(changed)),
          failed(std::move(failed)) {}

    boost::asio::io_context& context;
    boost::asio::steady_timer restartTimer;
    std::function<void()> changed;
    std::function<void(const std::string&)> failed;
    std::unique_ptr<StreamingChild> child;
    // Found once: a restart starts it again without searching PATH.
    std::optional<std::filesystem::path> pactl;
    std::string partialLine;
    // The pause after the next silent run. It doubles up to the limit: 1, 2, 4, 8, 16, 32, then 60
    // s.
    std::chrono::seconds restartPause = firstRestartPause;
    bool heardSomething = false;
    bool stopped = false;
};

bool pactlEventMayChangeVolume(std::string_view line) {
    // The space and "#" keep out a sink's inputs: "on sink #0" matches, "on sink-input #7" does
    // not.
    return line.find(" on sink #") != std::string_view::npos ||
           line.find(" on server") != std::string_view::npos;
}

PactlVolumeWatch::PactlVolumeWatch(boost::asio::io_context& context, std::function<void()> changed,
                                   std::function<void(const std::string&)> failed)
    : state_(std::make_shared<State>(context, std::move(changed), std::move(failed))) {
    start(state_);
}

PactlVolumeWatch::~PactlVolumeWatch() {
    // Set before the rest is taken down: a callback that is already queued, or that runs while the
    // child goes, sees it and does nothing.
    state_->stopped = true;
    state_->restartTimer.cancel();
    state_->child.reset();
}

void PactlVolumeWatch::start(const std::shared_ptr<State>& state) {
    // The unfinished line of the last child must not be joined to the first line of the new one.
    state->partialLine.clear();
    // Cleared before pactl is looked for, so a search that finds nothing counts as a silent run
    // and lengthens the pause.
    state->heardSomething = false;
    // State owns the child and the timer, so a strong pointer kept in their callbacks would be a
    // cycle.
    const std::weak_ptr<State> weak = state;
    if (!state->pactl) {
        state->pactl = findExecutable("pactl", systemExecutableSearch());
    }
    if (!state->pactl) {
        // Reported from the loop, as a failed start is, never from inside the constructor.
        boost::asio::post(state->context, [weak] {
            const auto state = weak.lock();
            if (state && !state->stopped) {
                state->failed("pactl is not on PATH (Debian package pulseaudio-utils)");
                restartLater(state);
            }
        });
        return;
    }
    state->child = startStreamingProcess(
        state->context, state->pactl->string(), {"subscribe"},
        [weak](std::string_view piece) {
            const auto state = weak.lock();
            if (!state || state->stopped) {
                return;
            }
            state->heardSomething = true;
            state->partialLine += piece;
            std::size_t end = 0;
            // A piece may hold several lines or only part of one; what follows the last newline
            // waits in partialLine for the next piece.
            while ((end = state->partialLine.find('\n')) != std::string::npos) {
                const std::string line = state->partialLine.substr(0, end);
                state->partialLine.erase(0, end + 1);
                if (pactlEventMayChangeVolume(line)) {
                    state->changed();
                }
            }
        },
        [weak](boost::system::error_code error, ProcessResult result) {
            if (const auto state = weak.lock()) {
                ended(state, error, result);
            }
        });
}

void PactlVolumeWatch::ended(const std::shared_ptr<State>& state, boost::system::error_code error,
                             const ProcessResult& result) {
    if (state->stopped) {
        return;
    }
    // A watch that ran and told of events starts again at once; one that fails at once waits
    // longer each time, so a missing pactl or sound server costs nothing.
    if (error) {
        // pactl removed or moved since it was found: it is looked for again.
        state->pactl.reset();
        state->failed(error.message());
    } else if (!state->heardSomething) {
        // Only a silent run is reported: a child that gave output and then ended is restarted
        // without a word.
        state->failed("pactl subscribe ended with code " + std::to_string(result.exitCode) + ": " +
                      result.standardError);
    }
    restartLater(state);
}

void PactlVolumeWatch::restartLater(const std::shared_ptr<State>& state) {
    // One run with output undoes the growth: after silent runs had brought the pause to 32 s, the
    // next one is 1 s again.
    const auto pause = state->heardSomething ? firstRestartPause : state->restartPause;
    state->restartPause =
        state->heardSomething ? firstRestartPause : std::min(pause * 2, longestRestartPause);
    state->restartTimer.expires_after(pause);
    state->restartTimer.async_wait(
        [weak = std::weak_ptr<State>(state)](boost::system::error_code timerError) {
            const auto state = weak.lock();
            if (!timerError && state && !state->stopped) {
                start(state);
            }
        });
}

}  // namespace glideon::platform
