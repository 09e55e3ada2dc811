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

}  // namespace

std::optional<long long> pactlVolumePercent(std::string_view output) {
    std::optional<long long> highest;
    for (auto percent = output.find('%'); percent != std::string_view::npos;
         percent = output.find('%', percent + 1)) {
        auto digits = percent;
        while (digits > 0 && output[digits - 1] >= '0' && output[digits - 1] <= '9') {
            --digits;
        }
        long long value = 0;
        const auto [end, error] =
            std::from_chars(output.data() + digits, output.data() + percent, value);
        if (digits == percent || error != std::errc() || end != output.data() + percent) {
            continue;  // a lone '%' or a number too long to be a volume
        }
        highest = std::max(highest.value_or(value), value);
    }
    return highest;
}

std::vector<std::uint32_t> pactlChannelVolumes(std::string_view output) {
    std::vector<std::uint32_t> channels;
    for (auto percent = output.find('%'); percent != std::string_view::npos;
         percent = output.find('%', percent + 1)) {
        // Back over "NN", the spaces, "/", the spaces: the raw number ends there.
        auto at = percent;
        while (at > 0 && isDigit(output[at - 1])) {
            --at;
        }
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
        auto digits = at;
        while (digits > 0 && isDigit(output[digits - 1])) {
            --digits;
        }
        std::uint32_t raw = 0;
        const auto [end, error] = std::from_chars(output.data() + digits, output.data() + at, raw);
        if (digits < at && error == std::errc() && end == output.data() + at) {
            channels.push_back(raw);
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
