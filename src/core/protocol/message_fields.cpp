#include "core/protocol/message_fields.h"

#include <cmath>
#include <string>

namespace glideon {
namespace {

const boost::json::value* member(const boost::json::object& data, std::string_view name) {
    return data.if_contains(name);
}

std::string kindName(const boost::json::value* value) {
    if (value == nullptr) {
        return "absent";
    }
    switch (value->kind()) {
        case boost::json::kind::null:
            return "null";
        case boost::json::kind::bool_:
            return "a boolean";
        case boost::json::kind::int64:
            return "an integer";
        case boost::json::kind::uint64:
        case boost::json::kind::double_:
            return "a floating-point number";
        case boost::json::kind::string:
            return "a string";
        case boost::json::kind::array:
            return "an array";
        case boost::json::kind::object:
            return "an object";
    }
    return "unknown";
}

[[noreturn]] void wrongKind(std::string_view name, std::string_view expected,
                            const boost::json::value* value) {
    throw MessageError("\"" + std::string(name) + "\" must be " + std::string(expected) +
                       ", but it is " + kindName(value));
}

// Boost.JSON keeps integer literals between 2^63 and 2^64 as uint64; the protocol counts
// them as floating-point numbers, like every literal outside the signed 64-bit range.
std::optional<double> asFloatingPoint(const boost::json::value& value) {
    if (value.is_double()) {
        return value.get_double();
    }
    if (value.is_uint64()) {
        return static_cast<double>(value.get_uint64());
    }
    return std::nullopt;
}

}  // namespace

std::int64_t readInteger(const boost::json::object& data, std::string_view name) {
    const auto* value = member(data, name);
    if (value == nullptr || !value->is_int64()) {
        wrongKind(name, "an integer", value);
    }
    return value->get_int64();
}

std::optional<std::int64_t> readOptionalInteger(const boost::json::object& data,
                                                std::string_view name) {
    const auto* value = member(data, name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_int64()) {
        wrongKind(name, "an integer or null", value);
    }
    return value->get_int64();
}

double readFloatingPoint(const boost::json::object& data, std::string_view name) {
    const auto* value = member(data, name);
    const auto number = value == nullptr ? std::nullopt : asFloatingPoint(*value);
    if (!number) {
        wrongKind(name, "a floating-point number", value);
    }
    return *number;
}

JsonNumber readNumber(const boost::json::object& data, std::string_view name) {
    const auto* value = member(data, name);
    if (value != nullptr && value->is_int64()) {
        return value->get_int64();
    }
    const auto number = value == nullptr ? std::nullopt : asFloatingPoint(*value);
    if (!number) {
        wrongKind(name, "a number", value);
    }
    return *number;
}

std::pair<JsonNumber, JsonNumber> readNumberPair(const boost::json::object& data,
                                                 std::string_view first, std::string_view second) {
    JsonNumber a = readNumber(data, first);
    JsonNumber b = readNumber(data, second);
    return {a, b};
}

std::string readString(const boost::json::object& data, std::string_view name) {
    const auto* value = member(data, name);
    if (value == nullptr || !value->is_string()) {
        wrongKind(name, "a string", value);
    }
    return std::string(value->get_string());
}

bool readBoolean(const boost::json::object& data, std::string_view name) {
    const auto* value = member(data, name);
    if (value == nullptr || !value->is_bool()) {
        wrongKind(name, "a boolean", value);
    }
    return value->get_bool();
}

std::int64_t roundHalfAwayFromZero(double value) {
    if (!std::isfinite(value)) {
        throw MessageError("number is not finite");
    }
    const double rounded = std::round(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (rounded >= limit || rounded < -limit) {
        throw MessageError("number does not fit a 64-bit integer");
    }
    return static_cast<std::int64_t>(rounded);
}

std::int64_t toRoundedInteger(const JsonNumber& number) {
    if (const auto* integer = std::get_if<std::int64_t>(&number)) {
        return *integer;
    }
    return roundHalfAwayFromZero(std::get<double>(number));
}

double toFiniteDouble(const JsonNumber& number) {
    if (const auto* integer = std::get_if<std::int64_t>(&number)) {
        return static_cast<double>(*integer);
    }
    const double value = std::get<double>(number);
    if (!std::isfinite(value)) {
        throw MessageError("number is not finite");
    }
    return value;
}

}  // namespace glideon
