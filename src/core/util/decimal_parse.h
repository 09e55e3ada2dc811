#pragma once

#include <cstdint>
#include <string_view>

namespace glideon {

// `text` without the white space (spaces, tabs, line ends, vertical tabs, form feeds) at
// either end.
std::string_view trimWhitespace(std::string_view text);

// Reads a whole text as a decimal integer: an optional sign, then digits, nothing else. Throws
// std::invalid_argument when the text is not such a number and std::out_of_range when it does
// not fit 64 bits; the description quotes (the start of) the text.
std::int64_t parseDecimalInteger(std::string_view text);

}  // namespace glideon
