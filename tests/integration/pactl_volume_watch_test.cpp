// The volume watch's restarts, with stand-in pactl programs: how often pactl is started, which
// one, and how long the watch waits between failing starts.
#include "core/platform/linux/pactl_volume_watch.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_environment_variable.h"
#include "support/stand_in_path.h"

namespace glideon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A watch on a loop of the test's own, recording when each failure was reported.
class Watch {
  public:
    Watch()
        : watch_(
              context_, [] {},
              [this](const std::string& failure) {
                  failures.push_back(failure);
                  times.push_back(Clock::now());
              }) {}

    // Runs the loop until `done` holds (or a generous bound passes).
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + 20s;
        while (!done() && Clock::now() < deadline) {
            context_.restart();
            context_.run_for(10ms);
        }
        return done();
    }

    std::vector<std::string> failures;
    std::vector<Clock::time_point> times;

  private:
    boost::asio::io_context context_;
    platform::PactlVolumeWatch watch_;
};

std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Without a sound server pactl fails at once, and without pactl there is nothing to start:
// either way the watch keeps trying, waiting twice as long after each failure.
TEST(PactlVolumeWatch, FailingStartsAreRetriedWithGrowingPauses) {
    struct Case {
        std::string name;
        std::optional<std::string> pactl;  // nothing: no pactl on PATH
        std::string failure;
    };
    const std::vector<Case> cases{
        {"no sound server",
         "echo started >> \"$STARTS\"\n"
         "echo 'Connection failure: Connection refused' >&2; exit 1",
         "pactl subscribe ended with code 1: Connection failure: Connection refused\n"},
        {"no pactl", std::nullopt, "pactl is not on PATH (Debian package pulseaudio-utils)"},
    };
    for (const auto& [name, pactl, failure] : cases) {
        testing::StandInPath path;
        const auto starts = path.folder() / "starts";
        testing::ScopedEnvironmentVariable startsFile("STARTS", starts.c_str());
        if (pactl) {
            path.program("pactl", *pactl);
        }
        Watch watch;
        ASSERT_TRUE(watch.runUntil([&] { return watch.failures.size() >= 3; })) << name;
        EXPECT_EQ(watch.failures, std::vector<std::string>(3, failure)) << name;
        // Timers never fire early: these bounds hold however busy the machine is.
        EXPECT_GE(watch.times[1] - watch.times[0], 1s) << name;
        EXPECT_GE(watch.times[2] - watch.times[1], 2s) << name;
        if (pactl) {
            EXPECT_EQ(linesOf(starts).size(), 3U) << name;
        }
    }
}

// pactl is looked for once: a pactl that appears earlier on PATH later is not taken while the
// first one still starts; once that one is gone, the watch looks again and finds the other.
TEST(PactlVolumeWatch, PactlIsFoundOnceAndLookedForAgainWhenItIsGone) {
    testing::StandInPath first;
    testing::StandInPath second;  // PATH is now only this (empty) folder
    const auto starts = first.folder() / "starts";
    // Each stand-in tells of one event (so the watch starts it again after the shortest pause)
    // and notes which of them ran.
    const auto standIn = [&](const std::string& which) {
        return "echo " + which + " >> '" + starts.string() + "'\n" +
               "echo \"Event 'new' on client #1\"";
    };
    first.program("pactl", standIn("first"));
    testing::ScopedEnvironmentVariable path("PATH", first.folder().c_str());
    const std::string both = second.folder().string() + ":" + first.folder().string();

    Watch watch;
    ASSERT_TRUE(watch.runUntil([&] { return linesOf(starts).size() >= 1; }));
    second.program("pactl", standIn("second"));
    testing::ScopedEnvironmentVariable laterPath("PATH", both.c_str());
    ASSERT_TRUE(watch.runUntil([&] { return linesOf(starts).size() >= 2; }));
    first.remove("pactl");
    ASSERT_TRUE(watch.runUntil([&] { return linesOf(starts).size() >= 3; }));

    EXPECT_EQ(linesOf(starts), (std::vector<std::string>{"first", "first", "second"}));
    EXPECT_EQ(watch.failures, std::vector<std::string>{"No such file or directory"});
}

}  // namespace
}  // namespace glideon
