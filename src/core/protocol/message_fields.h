#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace glideon {

// A control message that breaks the protocol: a wrong kind, a missing member, a bad frame.
class MessageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Number kinds of the protocol: an integer is a literal without fraction or exponent that
// fits a signed 64-bit integer; every other number (30.0, 3e1, 1e400, 2^63) is floating-point.
using JsonNumber = std::variant<std::int64_t, double>;

// Readers for the members of a message's "data" object. Each throws MessageError naming the
// member and what was wrong; an absent member reads as null.
std::int64_t readInteger(const boost::json::object& data, std::string_view name);
std::optional<std::int64_t> readOptionalInteger(const boost::json::object& data,
                                                std::string_view name);
double readFloatingPoint(const boost::json::object& data, std::string_view name);
JsonNumber readNumber(const boost::json::object& data, std::string_view name);
// Two numbers, both read before the caller converts either.
std::pair<JsonNumber, JsonNumber> readNumberPair(const boost::json::object& data,
                                                 std::string_view first, std::string_view second);
std::string readString(const boost::json::object& data, std::string_view name);
bool readBoolean(const boost::json::object& data, std::string_view name);

// Rounds to the nearest integer, halves away from zero. Throws MessageError for a value that
// is not finite or does not fit a signed 64-bit integer.
std::int64_t roundHalfAwayFromZero(double value);

// An integer stays as it is; a floating-point number is rounded half away from zero.
std::int64_t toRoundedInteger(const JsonNumber& number);

// The number as a double. Throws MessageError for a value that is not finite (1e400).
double toFiniteDouble(const JsonNumber& number);

}  // namespace glideon
