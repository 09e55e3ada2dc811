#include "core/platform/linux/pactl_volume.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace glideon::platform {
namespace {

// PulseAudio's 100 %: PA_VOLUME_NORM.
constexpr double normalVolume = 65536.0;
// pactl refuses raw volumes above PA_VOLUME_MAX.
constexpr double highestVolume = 4294967295.0 / 2;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the digits that end at `end` begin (`end` itself when there are none).
std::size_t digitsBefore(std::string_view text, std::size_t end) {
    while (end > 0 && isDigit(text[end - 1])) {
        --end;
    }
    return end;
}

// The number written in the digits that end at `end`; nothing when there are none or it does
// not fit `Number`.
template <class Number>
std::optional<Number> numberBefore(std::string_view text, std::size_t end) {
    const std::size_t digits = digitsBefore(text, end);
    Number value{};
    const auto [last, error] = std::from_chars(text.data() + digits, text.data() + end, value);
    if (digits == end || error != std::errc() || last != text.data() + end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<long long> pactlVolumePercent(std::string_view output) {
    std::optional<long long> highest;
    for (auto percent = output.find('%'); percent != std::string_view::npos;
         percent = output.find('%', percent + 1)) {
        // Nothing for a lone '%' or a number too long to be a volume.
        if (const auto value = numberBefore<long long>(output, percent)) {
            highest = std::max(highest.value_or(*value), *value);
        }
    }
    return highest;
}

std::vector<std::uint32_t> pactlChannelVolumes(std::string_view output) {
    std::vector<std::uint32_t> channels;
    for (auto percent = output.find('%'); percent != std::string_view::npos;
         percent = output.find('%', percent + 1)) {
        // Back over "NN", the spaces, "/", the spaces: the raw number ends there.
        auto at = digitsBefore(output, percent);
        if (at == percent) {
            continue;
        }
        while (at > 0 && output[at - 1] == ' ') {
            --at;
        }
        if (at == 0 || output[at - 1] != '/') {
            continue;
        }
        --at;
        while (at > 0 && output[at - 1] == ' ') {
            --at;
        }
        if (const auto raw = numberBefore<std::uint32_t>(output, at)) {
            channels.push_back(*raw);
        }
    }
    return channels;
}

std::vector<std::uint32_t> balancedChannelVolumes(const std::vector<std::uint32_t>& channels,
                                                  std::int64_t percent) {
    const double target =
        std::clamp(static_cast<double>(percent) * normalVolume / 100.0, 0.0, highestVolume);
    const std::uint32_t loudest =
        channels.empty() ? 0 : *std::max_element(channels.begin(), channels.end());
    std::vector<std::uint32_t> balanced;
    balanced.reserve(channels.size());
    for (const std::uint32_t channel : channels) {
        const double share = loudest == 0 ? 1.0 : static_cast<double>(channel) / loudest;
        balanced.push_back(static_cast<std::uint32_t>(std::lround(target * share)));
    }
    return balanced;
}

}  // namespace glideon::platform
