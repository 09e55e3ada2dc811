#include "core/util/constant_time.h"

#include <algorithm>

namespace glideon {

bool constantTimeEquals(std::string_view a, std::string_view b) {
    const std::size_t length = std::max(a.size(), b.size());
    unsigned difference = a.size() == b.size() ? 0U : 1U;
    for (std::size_t i = 0; i < length; ++i) {
        const auto left = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto right = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= static_cast<unsigned>(left ^ right);
    }
    // Read through a volatile so the compiler cannot turn the loop into an early exit.
    volatile unsigned result = difference;
    return result == 0;
}

}  // namespace glideon
