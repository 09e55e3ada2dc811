#include "core/platform/linux/pactl_volume.h"

#include <algorithm>
#include <charconv>

namespace glideon::platform {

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

}  // namespace glideon::platform
