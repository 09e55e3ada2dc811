/*
 * Pins down how text from outside becomes volume numbers: a strict decimal parser, and readers for
 * the output of pactl. The parser reports bad text by throwing, whereas the pactl readers answer
 * with an empty optional or an empty list. The channel values read from pactl have the form that
 * the balancing function takes, which scales them to a wanted percentage.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/linux/pactl_volume.h"
#include "core/util/decimal_parse.h"

namespace glideon {
namespace {

TEST(DecimalParse, TrimmedTextMustBeASignAndDigitsOnly) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> expected;
    };
    // The two 19-digit numbers are the exact ends of the 64-bit range and must still parse; text
    // that is empty after trimming is an error, not 0.
    const std::vector<Case> cases{
        {"37\r\n", 37},
        {"  \t0\n", 0},
        {"+5", 5},
        {"-5", -5},
        {"007", 7},
        {"150", 150},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"", std::nullopt},
        {" \r\n ", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"- 5", std::nullopt},
        {"3.7", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"37%", std::nullopt},
        {"37\n38", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // ARABIC-INDIC DIGIT THREE
        {"Add-Type : Cannot add type", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // Trimming touches only the ends: "37\r\n" becomes "37", but "37\n38" keeps its inner line
        // feed and is refused.
        const auto trimmed = trimWhitespace(text);
        if (expected) {
            EXPECT_EQ(parseDecimalInteger(trimmed), *expected) << "\"" << text << "\"";
        } else {
            EXPECT_THROW(parseDecimalInteger(trimmed), std::invalid_argument)
                << "\"" << text << "\"";
        }
    }
    // One above INT64_MAX. Well-formed but too large is a different exception from malformed, and
    // neither type is derived from the other, so a handler for one misses the other.
    EXPECT_THROW(parseDecimalInteger("9223372036854775808"), std::out_of_range);
    EXPECT_THROW(parseDecimalInteger("-99999999999999999999"), std::out_of_range);
}

TEST(DecimalParse, ErrorsQuoteTheStartOfTheTextWithoutControlBytes) {
    try {
        // The quote stops after 40 characters: "abc", the escape byte and "[31m" make 8, which
        // leaves room for 32 of the 100 x. The escape byte comes out as "?".
        parseDecimalInteger("abc\x1b[31m" + std::string(100, 'x'));
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()),
                  "not a decimal integer: \"abc?[31m" + std::string(32, 'x') + "\"...");
    }
}

TEST(PactlVolume, TheLoudestChannelAsAWholePercentage) {
    const std::vector<std::pair<std::string, std::optional<long long>>> cases{
        {"Volume: front-left: 19661 /  30% / -31.37 dB,   front-right: 19661 /  30% / -31.37 "
         "dB\n        balance 0.00\n",
         30},
        {"Volume: front-left: 65536 / 100% / 0.00 dB,   front-right: 32768 /  50% / -18.06 dB\n",
         100},
        {"Volume: mono: 0 /   0% / -inf dB\n", 0},
        {"Volume: front-left: 98304 / 150% / 10.57 dB\n", 150},
        {"Lautstärke: vorne-links: 19661 /  30% / -31,37 dB\n", 30},
        {"", std::nullopt},
        {"Connection failure: Connection refused\n", std::nullopt},
        {"100 %", std::nullopt},
        {"%%", std::nullopt},
        {"99999999999999999999999%", std::nullopt},
    };
    for (const auto& [output, expected] : cases) {
        EXPECT_EQ(platform::pactlVolumePercent(output), expected) << output;
    }
}

TEST(PactlVolume, ChannelVolumesScaleTogetherSoTheLoudestGetsTheValue) {
    using Channels = std::vector<std::uint32_t>;
    EXPECT_EQ(platform::pactlChannelVolumes(
                  "Volume: front-left: 52429 /  80% / -5.81 dB,   front-right: 26214 /  40% / "
                  "-23.88 dB\n        balance -0.50\n"),
              (Channels{52429, 26214}));
    EXPECT_EQ(platform::pactlChannelVolumes("Volume: mono: 0 /   0% / -inf dB\n"), Channels{0});
    EXPECT_EQ(platform::pactlChannelVolumes("Connection failure: Connection refused\n"),
              Channels{});
    // 99999999999 does not fit in 32 bits, so the result is an empty list, the same as for output
    // without volumes. A silent channel gives {0} instead.
    EXPECT_EQ(platform::pactlChannelVolumes("x: 99999999999 / 5%"), Channels{});

    struct Case {
        Channels channels;
        std::int64_t percent;
        Channels expected;
    };
    // 100 % is 65536, and results are rounded to the nearest unit. For 50 % the loudest gets 32768
    // and the other 26214 * 32768 / 52429 = 16383.7, so 16384. With all channels at 0 there is no
    // ratio to scale by, and each gets the full value: 30 % of 65536 is 19660.8, so 19661.
    const std::vector<Case> cases{
        {{52429, 26214}, 50, {32768, 16384}},   // 80 % / 40 % to 50 % / 25 %
        {{26214, 52429}, 100, {32767, 65536}},  // 26214 is a little under half of 52429
        {{65536, 65536}, 30, {19661, 19661}},
        {{0, 0}, 30, {19661, 19661}},  // silent: no balance to keep
        {{0, 32768}, 100, {0, 65536}},
        {{32768}, 0, {0}},
        {Channels{}, 50, Channels{}},
    };
    for (const auto& [channels, percent, expected] : cases) {
        EXPECT_EQ(platform::balancedChannelVolumes(channels, percent), expected) << percent;
    }
}

}  // namespace
}  // namespace glideon
