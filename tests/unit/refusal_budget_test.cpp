/*
 * Walks one peer through a budget of 3 refusals in 60 seconds, with the time points passed in so
 * that nothing has to wait.
 */
#include "core/server/refusal_budget.h"

#include <gtest/gtest.h>

namespace glideon {
namespace {

using namespace std::chrono_literals;
using boost::asio::ip::make_address;

TEST(RefusalBudget, APeerPastItsBudgetIsUncheckedUntilItsWindowEnds) {
    RefusalBudget budget(3, 60s);
    const auto guesser = make_address("192.168.1.66");
    const auto phone = make_address("192.168.1.23");
    const RefusalBudget::Clock::time_point start{};

    // Only the first refusal of a window asks for a log line.
    EXPECT_TRUE(budget.allowsCheck(guesser, start));
    EXPECT_TRUE(budget.recordRefusal(guesser, start));
    EXPECT_FALSE(budget.recordRefusal(guesser, start + 10s));
    EXPECT_TRUE(budget.allowsCheck(guesser, start + 10s));
    EXPECT_FALSE(budget.recordRefusal(guesser, start + 20s));
    // The third refusal, at 20 s, uses up the budget. At 10 s only two were recorded, so a check
    // was still allowed.
    EXPECT_FALSE(budget.allowsCheck(guesser, start + 20s));
    EXPECT_FALSE(budget.allowsCheck(guesser, start + 59s)) << "the window counts from its start";

    EXPECT_TRUE(budget.allowsCheck(phone, start + 30s)) << "other peers keep their own budget";

    // The end is exclusive: at exactly 60 s the old window no longer counts.
    EXPECT_TRUE(budget.allowsCheck(guesser, start + 60s));
    EXPECT_TRUE(budget.recordRefusal(guesser, start + 61s)) << "a new window, a new log line";
    EXPECT_TRUE(budget.allowsCheck(guesser, start + 61s));
}

}  // namespace
}  // namespace glideon
