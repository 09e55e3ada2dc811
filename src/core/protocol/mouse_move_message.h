#pragma once

#include <boost/json/object.hpp>
#include <cstdint>

namespace glideon {

struct MouseMoveDeltas {
    std::int64_t deltaX = 0;
    std::int64_t deltaY = 0;
};

// Reads "deltaX" and "deltaY" (integers or floating-point numbers), both before converting
// either, then rounds each floating-point value half away from zero. Throws MessageError.
MouseMoveDeltas readMouseMoveDeltas(const boost::json::object& data);

}  // namespace glideon
