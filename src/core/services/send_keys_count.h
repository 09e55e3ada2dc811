#pragma once

#include <cstdint>
#include <string_view>

namespace glideon {

// How many key presses a string in the SendKeys notation asks for, read the way SendKeys
// reads it: each character outside braces is one key (the signs "+", "^", "%" and the
// parentheses press none of their own), a name or character in braces is one key, or as many
// as its repeat count ("{a 5}" is five). A string SendKeys would reject is counted up to where
// it breaks. Counts of any size read without overflow: the result saturates.
std::uint64_t sendKeysPressCount(std::string_view keys);

}  // namespace glideon
