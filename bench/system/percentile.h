#pragma once

#include <cmath>
#include <vector>

namespace glideon::bench {

// The nearest-rank percentile `q` (0 to 1) of `sorted`, which is sorted and not empty.
inline double percentile(const std::vector<double>& sorted, double q) {
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[rank == 0 ? 0 : rank - 1];
}

}  // namespace glideon::bench
