#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>

namespace glideon::platform {

// The cursor position in screen pixels, as the operating system reports it.
struct CursorPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Button flags of the Windows mouse_event call; other back ends map them to their buttons.
inline constexpr std::uint32_t mouseLeftDown = 0x0002;
inline constexpr std::uint32_t mouseLeftUp = 0x0004;
inline constexpr std::uint32_t mouseRightDown = 0x0008;
inline constexpr std::uint32_t mouseRightUp = 0x0010;

// One notch of a mouse wheel in the units of Windows' WHEEL_DELTA.
inline constexpr std::int32_t wheelDelta = 120;

// The cursor operations the pointer service needs. Each may throw std::runtime_error when the
// operating system's facility cannot be reached (no display, library missing).
class Cursor {
  public:
    virtual ~Cursor() = default;
    // Fills `point`; false when the position cannot be read.
    virtual bool getCursorPos(CursorPoint& point) = 0;
    virtual void setCursorPos(std::int32_t x, std::int32_t y) = 0;
    // Moves the pointer by (dx, dy) pixels. This reads the position and sets it to position +
    // delta, the target unclamped; the move is dropped when the read fails or the target lies
    // beyond 32 bits. A back end that can only move relative (uinput, the RemoteDesktop
    // portal) overrides it, and drops a move it cannot send whole; its getCursorPos then
    // returns false.
    virtual void moveBy(std::int64_t dx, std::int64_t dy);
    // A button event with one of the flags above, at the cursor's current position.
    virtual void mouseEvent(std::uint32_t flags) = 0;
    // Turns the wheels at the cursor's current position, in wheelDelta units per notch:
    // positive `vertical` scrolls down (a wheel turned towards the user), positive
    // `horizontal` right. Either may be 0. Each amount is a whole multiple of wheelStep().
    virtual void scrollWheel(std::int32_t horizontal, std::int32_t vertical) = 0;
    // The smallest amount the back end can send, in wheelDelta units: 1 where applications
    // take fractions of a notch (Windows), wheelDelta where only whole clicks exist (X11).
    virtual std::int32_t wheelStep() const = 0;
};

// The cursor of this operating system's desktop, for the core loop of `context`; on Linux the
// back end is chosen at the first call.
std::unique_ptr<Cursor> createSystemCursor(boost::asio::io_context& context);

}  // namespace glideon::platform
