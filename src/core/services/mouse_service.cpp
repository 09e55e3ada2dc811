#include "core/services/mouse_service.h"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/log/debug_log.h"
#include "core/platform/power_shell.h"
#include "core/protocol/message_fields.h"
#include "core/util/decimal_format.h"

namespace glideon {
namespace {

constexpr auto batchPeriod = std::chrono::milliseconds(2);
constexpr std::int64_t slowBatchMilliseconds = 50;
// A pending wheel turn is capped at this many notches per axis: no phone scrolls that far in
// 2 ms, and a bogus value must not keep the wheel clicking (one X11 event per notch).
constexpr std::int64_t maxPendingWheel = 1000 * platform::wheelDelta;

struct MouseState {
    boost::asio::io_context* context = nullptr;
    std::shared_ptr<platform::Cursor> cursor;
    std::unique_ptr<boost::asio::steady_timer> batchTimer;
    bool batchTimerPending = false;
    bool batchRunning = false;
    double speedFactor = 1.0;
    std::int64_t pendingX = 0;
    std::int64_t pendingY = 0;
    // In wheelDelta units (1/120 notch); what is below the back end's step stays here.
    std::int64_t pendingWheelX = 0;
    std::int64_t pendingWheelY = 0;
    std::int64_t wheelStep = platform::wheelDelta;
    bool gyroPrimed = false;
    double smoothedAlpha = 0.0;
    double smoothedBeta = 0.0;
    double smoothedGamma = 0.0;
    double gyroSensitivity = 2.0;
};

MouseState& state() {
    static MouseState instance;
    return instance;
}

// delta × factor, rounded half away from zero, added to `pending`. False, with `pending`
// untouched, when the product is not finite or the result does not fit.
bool addScaled(std::int64_t& pending, std::int64_t delta, double factor) {
    const double product = static_cast<double>(delta) * factor;
    std::int64_t rounded = 0;
    try {
        rounded = roundHalfAwayFromZero(product);
    } catch (const MessageError&) {
        return false;
    }
    std::int64_t sum = 0;
    if (__builtin_add_overflow(pending, rounded, &sum)) {
        return false;
    }
    pending = sum;
    return true;
}

// Notches in wheelDelta units, rounded half away from zero; nothing for a value beyond 64 bits.
std::optional<std::int64_t> wheelUnits(double notches) {
    try {
        return roundHalfAwayFromZero(notches * platform::wheelDelta);
    } catch (const MessageError&) {
        return std::nullopt;
    }
}

// Adds with the sum held within ±maxPendingWheel; the added value is clamped first, so the
// addition itself cannot overflow.
void addWheel(std::int64_t& pending, std::int64_t units) {
    pending = std::clamp(pending + std::clamp(units, -2 * maxPendingWheel, 2 * maxPendingWheel),
                         -maxPendingWheel, maxPendingWheel);
}

// The whole steps of `pending`, taken out of it; the remainder keeps its sign.
std::int32_t takeWholeSteps(std::int64_t& pending, std::int64_t step) {
    const std::int64_t whole = pending / step * step;
    pending -= whole;
    return static_cast<std::int32_t>(whole);
}

std::uint32_t buttonFlag(const std::string& button, bool press) {
    if (button == "left") {
        return press ? platform::mouseLeftDown : platform::mouseLeftUp;
    }
    return press ? platform::mouseRightDown : platform::mouseRightUp;
}

platform::Cursor& cursor() {
    if (!state().cursor) {
        throw std::runtime_error("no cursor back end");
    }
    return *state().cursor;
}

}  // namespace

void MouseService::initialize(boost::asio::io_context& context,
                              std::shared_ptr<platform::Cursor> cursor) {
    shutdown();
    state() = MouseState{};
    state().context = &context;
    state().cursor = std::move(cursor);
    state().batchTimer = std::make_unique<boost::asio::steady_timer>(context);
    if (state().cursor) {
        state().wheelStep = std::max<std::int64_t>(1, state().cursor->wheelStep());
    }
    registerMessageHandlers();
}

void MouseService::shutdown() {
    auto& current = state();
    if (current.batchTimer) {
        current.batchTimer->cancel();
        current.batchTimer.reset();
    }
    current.batchTimerPending = false;
    current.cursor.reset();
    current.context = nullptr;
}

double MouseService::mouseSpeedFactor() {
    return state().speedFactor;
}
double MouseService::gyroSensitivityFactor() {
    return state().gyroSensitivity;
}
void MouseService::setGyroSensitivityFactor(double factor) {
    state().gyroSensitivity = factor;
}

void MouseService::moveMouse(std::int64_t deltaX, std::int64_t deltaY) {
    auto& current = state();
    // A step that fails ends the call quietly; what was already added stays added.
    if (!addScaled(current.pendingX, deltaX, current.speedFactor) ||
        !addScaled(current.pendingY, deltaY, current.speedFactor)) {
        return;
    }
    if (!current.batchTimerPending) {
        armBatchTimer();
    }
}

void MouseService::scrollMouse(double deltaX, double deltaY) {
    auto& current = state();
    const auto x = wheelUnits(deltaX);
    const auto y = wheelUnits(deltaY);
    if (!x || !y) {
        return;
    }
    addWheel(current.pendingWheelX, *x);
    addWheel(current.pendingWheelY, *y);
    if (!current.batchTimerPending) {
        armBatchTimer();
    }
}

void MouseService::armBatchTimer() {
    auto& current = state();
    if (!current.batchTimer) {
        return;
    }
    current.batchTimerPending = true;
    current.batchTimer->expires_after(batchPeriod);
    current.batchTimer->async_wait([](const boost::system::error_code& error) {
        if (error) {
            return;  // cancelled at shutdown
        }
        state().batchTimerPending = false;
        _processMouseMoveBatch();
    });
}

void MouseService::_processMouseMoveBatch() {
    auto& current = state();
    const auto wholeSteps = [&](std::int64_t pending) { return pending / current.wheelStep != 0; };
    if (current.pendingX == 0 && current.pendingY == 0 && !wholeSteps(current.pendingWheelX) &&
        !wholeSteps(current.pendingWheelY)) {
        return;  // a wheel remainder below one step waits for more
    }
    if (current.batchRunning) {
        armBatchTimer();
        return;
    }
    current.batchRunning = true;
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t dx = std::exchange(current.pendingX, 0);
    const std::int64_t dy = std::exchange(current.pendingY, 0);
    const std::int32_t wheelX = takeWholeSteps(current.pendingWheelX, current.wheelStep);
    const std::int32_t wheelY = takeWholeSteps(current.pendingWheelY, current.wheelStep);
    // The movement first: the wheel then acts where the pointer has arrived.
    if (dx != 0 || dy != 0) {
        _moveMouseWithWindowsAPI(dx, dy);
    }
    if (wheelX != 0 || wheelY != 0) {
        _scrollMouseWithWindowsAPI(wheelX, wheelY);
    }
    current.batchRunning = false;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count() /
                         1000;
    if (elapsed > slowBatchMilliseconds) {
        debugLog("Mouse move batch processing time: " + std::to_string(elapsed) + " ms");
    }
}

void MouseService::_moveMouseWithWindowsAPI(std::int64_t dx, std::int64_t dy) {
    try {
        // Read, then set (a failed read drops the batch), or a relative move where the back end
        // cannot read the position.
        cursor().moveBy(dx, dy);
    } catch (const std::exception& error) {
        debugLog(std::string("Error moving mouse with Windows API: ") + error.what());
    }
}

void MouseService::_scrollMouseWithWindowsAPI(std::int32_t horizontal, std::int32_t vertical) {
    try {
        cursor().scrollWheel(horizontal, vertical);
    } catch (const std::exception& error) {
        debugLog(std::string("Error scrolling mouse with Windows API: ") + error.what());
    }
}

void MouseService::mouseDown(const std::string& button) {
    try {
        _mouseDownWithWindowsAPI(button);
    } catch (...) {
        // Dropped without a log line; the twin logs what it can.
    }
}

void MouseService::mouseUp(const std::string& button) {
    try {
        _mouseUpWithWindowsAPI(button);
    } catch (...) {
    }
}

void MouseService::_mouseDownWithWindowsAPI(const std::string& button) {
    try {
        cursor().mouseEvent(buttonFlag(button, true));
    } catch (const std::exception& error) {
        debugLog(std::string("Error triggering mouse down with Windows API: ") + error.what());
    }
}

void MouseService::_mouseUpWithWindowsAPI(const std::string& button) {
    try {
        cursor().mouseEvent(buttonFlag(button, false));
    } catch (const std::exception& error) {
        debugLog(std::string("Error triggering mouse up with Windows API: ") + error.what());
    }
}

void MouseService::handleGyroData(double alpha, double beta, double gamma) {
    auto& current = state();
    // A sample that is refused must leave the state as it was: one infinite angle stored in the
    // smoothed values would make every later sample fail until the program restarts.
    const auto allFinite = [](std::initializer_list<double> values) {
        return std::all_of(values.begin(), values.end(),
                           [](double value) { return std::isfinite(value); });
    };
    if (!allFinite({alpha, beta, gamma})) {
        throw MessageError("gyroscope angles must be finite numbers");
    }
    if (!current.gyroPrimed) {
        current.smoothedAlpha = alpha;
        current.smoothedBeta = beta;
        current.smoothedGamma = gamma;
        current.gyroPrimed = true;
        return;
    }
    const double newAlpha = current.smoothedAlpha * 0.9 + alpha * 0.1;
    const double newBeta = current.smoothedBeta * 0.9 + beta * 0.1;
    const double newGamma = current.smoothedGamma * 0.9 + gamma * 0.1;
    const double dx = (newGamma - current.smoothedGamma) * current.gyroSensitivity;
    const double dy = (newBeta - current.smoothedBeta) * current.gyroSensitivity;
    if (!allFinite({newAlpha, newBeta, newGamma, dx, dy})) {
        throw MessageError("gyroscope movement is not a finite number");
    }
    current.smoothedAlpha = newAlpha;
    current.smoothedBeta = newBeta;
    current.smoothedGamma = newGamma;
    // Finite but beyond a 64-bit move: refused here, with the (finite) state already updated.
    const std::int64_t moveX = roundHalfAwayFromZero(dx);
    const std::int64_t moveY = roundHalfAwayFromZero(dy);
    if (moveX != 0 || moveY != 0) {
        moveMouse(moveX, moveY);
    }
}

void MouseService::_executePowerShellCommand(const std::string& script, platform::WorkEnded ended) {
    if (state().context == nullptr) {
        throw std::runtime_error("no event loop");
    }
    platform::runPowerShell(
        *state().context, script,
        [ended = std::move(ended)](boost::system::error_code error,
                                   const platform::ProcessResult&) {
            if (ended) {
                ended(error ? std::optional<std::string>(error.message()) : std::nullopt);
            }
        });
}

void MouseService::setMouseSpeed(std::int64_t value) {
    const double factor = static_cast<double>(value) / 50.0;
    state().speedFactor = factor;
    debugLog("Mouse speed set to: " + formatShortestDouble(factor) + " x (" +
             std::to_string(value) + "%)");
}

}  // namespace glideon
