#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "core/platform/cursor.h"
#include "core/platform/power_shell.h"

namespace glideon {

// Moves the cursor, presses the buttons and turns the wheels for every connected phone.
// Relative movements are scaled, rounded and summed, and so are wheel turns; a one-shot 2 ms
// timer applies both sums, the movement with one `moveBy` of the cursor (one read and one write
// of its position, or one relative move where it cannot be read), then the wheels.
// Program-wide state on the core loop; nothing is locked.
class MouseService {
  public:
    // Resets the state, takes the loop and the cursor back end, and enters the handlers of
    // the pointer messages into the dispatcher's table.
    static void initialize(boost::asio::io_context& context,
                           std::shared_ptr<platform::Cursor> cursor);
    // Cancels the batch timer and lets go of the loop and the cursor.
    static void shutdown();

    static void moveMouse(std::int64_t deltaX, std::int64_t deltaY);
    // Queues a wheel turn in notches (positive: down, right). The wheels turn in whole
    // steps of the back end; what is left over waits for the next batch.
    static void scrollMouse(double deltaX, double deltaY);
    static void mouseDown(const std::string& button);
    static void mouseUp(const std::string& button);
    // Throws MessageError when an angle or product is not finite (the sample is then refused
    // before it touches the smoothed state) or when the move does not fit an integer.
    static void handleGyroData(double alpha, double beta, double gamma);
    static void setMouseSpeed(std::int64_t value);
    static void setGyroSensitivityFactor(double factor);

    // Starts a PowerShell script without waiting for it and drops its result. `ended` learns
    // on the loop when the child has ended, or why it could not be started. Throws
    // std::runtime_error before `initialize`.
    static void _executePowerShellCommand(const std::string& script,
                                          platform::WorkEnded ended = {});

    static double mouseSpeedFactor();
    static double gyroSensitivityFactor();

  private:
    static void registerMessageHandlers();
    static void armBatchTimer();
    static void _processMouseMoveBatch();
    static void _moveMouseWithWindowsAPI(std::int64_t dx, std::int64_t dy);
    static void _scrollMouseWithWindowsAPI(std::int32_t horizontal, std::int32_t vertical);
    static void _mouseDownWithWindowsAPI(const std::string& button);
    static void _mouseUpWithWindowsAPI(const std::string& button);
};

}  // namespace glideon
