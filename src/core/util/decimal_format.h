#pragma once

#include <string>

namespace glideon {

// The shortest decimal text that reads back as the same double: plain notation from 1e-6 up
// to 1e21, with ".0" added to whole numbers (100000.0, 0.0001), and exponent notation outside
// that range (1e-7, 1.5e+300).
std::string formatShortestDouble(double value);

}  // namespace glideon
