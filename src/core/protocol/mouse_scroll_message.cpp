#include "core/protocol/mouse_scroll_message.h"

#include "core/protocol/message_fields.h"

namespace glideon {

MouseScrollDeltas readMouseScrollDeltas(const boost::json::object& data) {
    const auto [x, y] = readNumberPair(data, "deltaX", "deltaY");
    // Braced initialisers run in order: deltaX is converted before deltaY.
    return {toFiniteDouble(x), toFiniteDouble(y)};
}

}  // namespace glideon
