/*
 * Drives CoalescingThrottle on a real io_context with a job that ends only when the test says so.
 * A request starts a waiting period, the job runs when the period is over, and requests made
 * meanwhile fold into a single later run. The tests alternate request, runFor and held.finish, and
 * count runs after each step.
 */
#include "core/loop/coalescing_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace glideon {
namespace {

using namespace std::chrono_literals;

// A job that stays running until the test ends it.
struct HeldJob {
    int runs = 0;
    std::function<void()> finish;

    // The returned job keeps a pointer to this object, so the HeldJob must outlive each throttle
    // that may still call it.
    CoalescingThrottle::Job job() {
        return [this](std::function<void()> finished) {
            ++runs;
            // Keeping the callback instead of calling it is what makes the throttle see the job as
            // still running.
            finish = std::move(finished);
        };
    }
};

class CoalescingThrottleTest : public ::testing::Test {
  protected:
    void runFor(std::chrono::milliseconds period) {
        // An io_context that ran out of work stays stopped, and run_for would then return at once
        // without firing later timers.
        context.restart();
        context.run_for(period);
    }

    boost::asio::io_context context;
    HeldJob held;
};

TEST_F(CoalescingThrottleTest, RequestsWhileWaitingFoldIntoOneRunAfterThePeriod) {
    CoalescingThrottle throttle(context, 100ms, held.job());
    for (int i = 0; i < 5; ++i) {
        throttle.request();
    }
    EXPECT_EQ(held.runs, 0) << "nothing runs inside request";
    runFor(200ms);
    EXPECT_EQ(held.runs, 1);
    held.finish();
    runFor(200ms);
    EXPECT_EQ(held.runs, 1) << "no request came since";
}

TEST_F(CoalescingThrottleTest, RequestsWhileRunningGiveOneMoreRunAPeriodAfterTheEnd) {
    CoalescingThrottle throttle(context, 100ms, held.job());
    throttle.request();
    runFor(200ms);
    ASSERT_EQ(held.runs, 1);
    throttle.request();
    throttle.request();
    runFor(200ms);
    EXPECT_EQ(held.runs, 1) << "never two at once";
    held.finish();
    EXPECT_EQ(held.runs, 1) << "not at once after the end";
    runFor(200ms);
    EXPECT_EQ(held.runs, 2);
}

TEST_F(CoalescingThrottleTest, NothingRunsOnceTheThrottleIsGone) {
    {
        CoalescingThrottle throttle(context, 50ms, held.job());
        throttle.request();
    }
    runFor(100ms);
    EXPECT_EQ(held.runs, 0);

    auto throttle = std::make_unique<CoalescingThrottle>(context, 50ms, held.job());
    throttle->request();
    runFor(100ms);
    // Asked for while the first run is still held, so a second run is owed when the throttle is
    // destroyed; the count must stay at 1.
    throttle->request();
    throttle.reset();
    held.finish();  // a job that ends after its throttle went starts nothing
    runFor(100ms);
    EXPECT_EQ(held.runs, 1);
}

}  // namespace
}  // namespace glideon
