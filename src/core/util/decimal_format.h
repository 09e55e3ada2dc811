#pragma once

#include <string>

namespace glideon {

// The shortest decimal text that reads back as the same double, with ".0" added to whole
// numbers: 1.0, 0.66, -2.5, 1e+21.
std::string formatShortestDouble(double value);

}  // namespace glideon
