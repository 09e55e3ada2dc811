// Relative motion for back ends that read and set an absolute position (user32, X11).
#include "core/platform/cursor.h"

#include <optional>

namespace glideon::platform {
namespace {

// position + delta, or nothing when that does not fit a 32-bit coordinate (it would wrap).
std::optional<std::int32_t> checkedTarget(std::int32_t position, std::int64_t delta) {
    std::int64_t target = 0;
    if (__builtin_add_overflow(static_cast<std::int64_t>(position), delta, &target) ||
        target < INT32_MIN || target > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(target);
}

}  // namespace

void Cursor::moveBy(std::int64_t dx, std::int64_t dy) {
    CursorPoint position;
    if (!getCursorPos(position)) {
        return;
    }
    const auto x = checkedTarget(position.x, dx);
    const auto y = checkedTarget(position.y, dy);
    if (!x || !y) {
        return;
    }
    setCursorPos(*x, *y);
}

}  // namespace glideon::platform
