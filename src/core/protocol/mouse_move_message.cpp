#include "core/protocol/mouse_move_message.h"

#include "core/protocol/message_fields.h"

namespace glideon {

MouseMoveDeltas readMouseMoveDeltas(const boost::json::object& data) {
    const auto [x, y] = readNumberPair(data, "deltaX", "deltaY");
    // Braced initialisers run in order: deltaX is converted before deltaY.
    return {toRoundedInteger(x), toRoundedInteger(y)};
}

}  // namespace glideon
