#include "core/util/decimal_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace glideon {
namespace {

TEST(DecimalFormat, ShortestRoundTripWithPointZeroForWholeNumbers) {
    const std::vector<std::pair<double, std::string>> cases{
        {1.0, "1.0"},
        {33 / 50.0, "0.66"},
        {0.0, "0.0"},
        {-2.5, "-2.5"},
        {1.5, "1.5"},
        {0.02, "0.02"},
        {0.1, "0.1"},
        {100.0, "100.0"},
        {1e21, "1e+21"},
        {-0.0, "-0.0"},
        {1 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatShortestDouble(value), text);
    }
}

}  // namespace
}  // namespace glideon
