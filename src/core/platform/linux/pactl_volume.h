#pragma once

#include <optional>
#include <string_view>

namespace glideon::platform {

// The volume that `pactl get-sink-volume` reports, as a whole percentage: the highest of its
// channels ("front-left: 19661 /  30% / -31.37 dB, ..."), as PulseAudio rates a sink's volume.
// Nothing when the text holds no percentage.
std::optional<long long> pactlVolumePercent(std::string_view output);

}  // namespace glideon::platform
