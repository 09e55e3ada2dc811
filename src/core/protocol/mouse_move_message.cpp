#include "core/protocol/mouse_move_message.h"

#include "core/protocol/message_fields.h"

namespace glideon {

MouseMoveDeltas readMouseMoveDeltas(const boost::json::object& data) {
    const JsonNumber x = readNumber(data, "deltaX");
    const JsonNumber y = readNumber(data, "deltaY");
    MouseMoveDeltas deltas;
    deltas.deltaX = toRoundedInteger(x);
    deltas.deltaY = toRoundedInteger(y);
    return deltas;
}

}  // namespace glideon
