#pragma once

#include <boost/json/object.hpp>

namespace glideon {

// Wheel notches: 1.0 is one notch, fractions allowed.
struct MouseScrollDeltas {
    double deltaX = 0.0;
    double deltaY = 0.0;
};

// Reads "deltaX" and "deltaY" (integers or floating-point numbers), both before converting
// either. Throws MessageError for a missing or non-numeric member and for a value that is not
// finite.
MouseScrollDeltas readMouseScrollDeltas(const boost::json::object& data);

}  // namespace glideon
