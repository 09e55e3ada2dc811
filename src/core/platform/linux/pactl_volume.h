#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace glideon::platform {

// The volume that `pactl get-sink-volume` reports, as a whole percentage: the highest of its
// channels ("front-left: 19661 /  30% / -31.37 dB, ..."), as PulseAudio rates a sink's volume.
// Nothing when the text holds no percentage.
std::optional<long long> pactlVolumePercent(std::string_view output);

// The raw volume of each channel that `pactl get-sink-volume` reports, in order (the number
// before each "/ NN%"; 65536 is 100 %). Empty when the text holds none.
std::vector<std::uint32_t> pactlChannelVolumes(std::string_view output);

// The raw channel volumes that set the loudest channel to `percent` and keep the balance: each
// channel scaled by the same factor. Channels that are all silent rise together.
std::vector<std::uint32_t> balancedChannelVolumes(const std::vector<std::uint32_t>& channels,
                                                  std::int64_t percent);

}  // namespace glideon::platform
