/*
 * Checks the text formatShortestDouble gives for a table of doubles, including signed zero,
 * infinity and both ends of the double range.
 */
#include "core/util/decimal_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace glideon {
namespace {

TEST(DecimalFormat, ShortestRoundTripWithPointZeroForWholeNumbers) {
    // The digits are the fewest that read back as the same double: 123456789012345678901.0 needs
    // only 12345678901234568, and zeros fill the places up to the point. The ".0" belongs to plain
    // notation alone, so 1e20 ends in it and 1e21 does not.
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
        // Plain notation from 1e-6 up to 1e21, exponent notation outside it.
        {100000.0, "100000.0"},
        {1e20, "100000000000000000000.0"},
        {123456789012345678901.0, "123456789012345680000.0"},
        {0.0001, "0.0001"},
        {1e-6, "0.000001"},
        {-2.5e-6, "-0.0000025"},
        {1e-7, "1e-7"},
        {-1.5e-7, "-1.5e-7"},
        {1e22, "1e+22"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {1e-100, "1e-100"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatShortestDouble(value), text);
    }
}

}  // namespace
}  // namespace glideon
