// The silence watch on a real loop, with short pauses: a silent peer is pinged once and then
// reported; a peer that keeps talking, or answers each ping, never is.
#include "core/server/silence_watch.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace glideon {
namespace {

using namespace std::chrono_literals;
using Clock = SilenceWatch::Clock;

struct Outcome {
    int pings = 0;
    int silent = 0;
    Clock::duration firstPing{};
    Clock::duration reported{};
};

// Runs a watch (ping after 100 ms, drop after 200 ms) for `length`; `talk` says whether the
// peer says something at a moment, `answers` whether it answers a ping at once.
Outcome watch(Clock::duration length, bool talks, bool answers) {
    boost::asio::io_context context;
    SilenceWatch silence(context.get_executor(), 100ms, 200ms);
    Outcome outcome;
    const auto start = Clock::now();
    silence.start(
        [&] {
            if (++outcome.pings == 1) {
                outcome.firstPing = Clock::now() - start;
            }
            if (answers) {
                silence.heard();
            }
        },
        [&] {
            ++outcome.silent;
            outcome.reported = Clock::now() - start;
        });
    while (Clock::now() - start < length) {
        context.run_for(5ms);
        if (talks) {
            silence.heard();
        }
    }
    silence.stop();
    return outcome;
}

TEST(SilenceWatch, PingsASilentPeerOnceThenReportsIt) {
    const auto outcome = watch(500ms, false, false);
    EXPECT_EQ(outcome.pings, 1);
    EXPECT_EQ(outcome.silent, 1);
    // Timers never fire early, whatever the machine's load.
    EXPECT_GE(outcome.firstPing, 100ms);
    EXPECT_GE(outcome.reported, 200ms);
}

TEST(SilenceWatch, APeerThatTalksOrAnswersIsKept) {
    // Talking every few milliseconds: no ping is needed (unless the machine stalls this loop
    // for a tenth of a second), and never a report.
    EXPECT_EQ(watch(500ms, true, false).silent, 0);
    // Answering each ping: pinged again a pause after each answer, never reported.
    const auto answering = watch(500ms, false, true);
    EXPECT_EQ(answering.silent, 0);
    EXPECT_GE(answering.pings, 1);
    EXPECT_LE(answering.pings, 5);
}

TEST(SilenceWatch, NothingRunsAfterStop) {
    boost::asio::io_context context;
    int calls = 0;
    {
        SilenceWatch silence(context.get_executor(), 10ms, 20ms);
        silence.start([&] { ++calls; }, [&] { ++calls; });
        silence.stop();
        context.run_for(50ms);
        silence.start([&] { ++calls; }, [&] { ++calls; });
    }  // ended with a wait pending
    context.run_for(50ms);
    EXPECT_EQ(calls, 0);
}

// The watch lives in a connection that may end on the loop while the watch's wait has already
// completed and its handler waits in the queue (cancelling then changes nothing): that handler
// must not touch the watch.
TEST(SilenceWatch, AWaitThatCompletedBeforeTheWatchEndedTouchesNothing) {
    boost::asio::io_context context;
    auto silence = std::make_unique<SilenceWatch>(context.get_executor(), 1ms, 2ms);
    int calls = 0;
    silence->start([&] { ++calls; }, [&] { ++calls; });
    std::this_thread::sleep_for(10ms);  // the wait is due: the next run completes it
    boost::asio::post(context, [&] { silence.reset(); });
    context.run_for(50ms);
    EXPECT_EQ(silence, nullptr);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace glideon
