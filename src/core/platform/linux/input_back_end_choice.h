#pragma once

#include <string>

namespace glideon::platform {

// The back ends that can put the phone's input on a Linux desktop.
enum class InputBackEnd {
    x11,  // XTest on the X display
    none,
};

// What start-up found out about one back end.
struct BackEndProbe {
    bool available = false;
    // Where it was found (the display's name), or why it cannot be used.
    std::string detail;
};

// The probes, one per back end, in the order they are preferred. The RemoteDesktop portal
// (Wayland sessions) and /dev/uinput join here.
struct InputProbes {
    BackEndProbe x11;
};

struct InputChoice {
    InputBackEnd backEnd = InputBackEnd::none;
    // The line for the debug log; empty when there is nothing to tell.
    std::string logLine;
};

// The first available back end; with none, a log line that says why each one is not.
InputChoice chooseInputBackEnd(const InputProbes& probes);

}  // namespace glideon::platform
