#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace glideon::fuzzing {

// A property that every input must keep. A broken one is a finding: it is printed and the
// process aborts, which libFuzzer reports as a crash and saves the input.
inline void require(bool holds, std::string_view property) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()),
                     property.data());
        std::abort();
    }
}

}  // namespace glideon::fuzzing
