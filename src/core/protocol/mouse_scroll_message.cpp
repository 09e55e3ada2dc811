#include "core/protocol/mouse_scroll_message.h"

#include "core/protocol/message_fields.h"

namespace glideon {

MouseScrollDeltas readMouseScrollDeltas(const boost::json::object& data) {
    const JsonNumber x = readNumber(data, "deltaX");
    const JsonNumber y = readNumber(data, "deltaY");
    MouseScrollDeltas deltas;
    deltas.deltaX = toFiniteDouble(x);
    deltas.deltaY = toFiniteDouble(y);
    return deltas;
}

}  // namespace glideon
