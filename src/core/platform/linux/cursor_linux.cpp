// The Linux cursor back end, chosen once at start from what can be reached.
#include <exception>
#include <memory>
#include <utility>

#include "core/log/debug_log.h"
#include "core/platform/cursor.h"
#include "core/platform/linux/cursor_x11.h"
#include "core/platform/linux/input_back_end_choice.h"
#include "core/platform/linux/x11_display.h"

namespace glideon::platform {
namespace {

// Opens the display of DISPLAY (with XTest); `opened` keeps it for the cursor.
BackEndProbe probeX11(std::shared_ptr<X11Display>& opened) {
    try {
        auto display = X11Display::forEnvironment();
        display->get();
        opened = std::move(display);
        return {true, opened->name()};
    } catch (const std::exception& error) {
        return {false, error.what()};
    }
}

}  // namespace

std::unique_ptr<Cursor> createSystemCursor() {
    std::shared_ptr<X11Display> display;
    InputProbes probes;
    probes.x11 = probeX11(display);
    const InputChoice choice = chooseInputBackEnd(probes);
    if (!choice.logLine.empty()) {
        debugLog(choice.logLine);
    }
    switch (choice.backEnd) {
        case InputBackEnd::x11:
            return createX11Cursor(std::move(display));
        case InputBackEnd::none:
            break;
    }
    // With nothing else to use, the X11 cursor stays: each use fails with the reason, and a
    // display that can be opened later (an X server that starts after us) is used then.
    return createX11Cursor(nullptr);
}

}  // namespace glideon::platform
