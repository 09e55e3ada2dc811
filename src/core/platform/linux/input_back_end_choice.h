#pragma once

#include <functional>
#include <string>

namespace glideon::platform {

// The back ends that can put the phone's input on a Linux desktop.
enum class InputBackEnd {
    x11,     // XTest on the X display
    portal,  // the RemoteDesktop interface of xdg-desktop-portal (Wayland desktops)
    uinput,  // virtual devices through /dev/uinput (below any desktop)
    none,
};

// What start-up found out about one back end.
struct BackEndProbe {
    bool available = false;
    // Where it was found (the display's name), or why it cannot be used.
    std::string detail;
};

// What the choice looks at. The probes are asked only for the back ends the choice considers,
// in order, and stop at the first available one: no X display is opened in a Wayland session,
// no D-Bus call made where X11 serves.
struct InputProbes {
    // GLIDEON_INPUT: "x11", "portal" or "uinput" forces that back end; empty chooses.
    std::string forced;
    // Whether this is a Wayland session (XDG_SESSION_TYPE or WAYLAND_DISPLAY say so). XTest
    // there reaches only XWayland windows, so X11 is not chosen unless forced.
    bool wayland = false;
    std::function<BackEndProbe()> x11;
    std::function<BackEndProbe()> portal;
    std::function<BackEndProbe()> uinput;
};

struct InputChoice {
    InputBackEnd backEnd = InputBackEnd::none;
    // The one line for the debug log: the back end taken, or why there is none.
    std::string logLine;
};

// The back end to use, by the session type and what the probes find: in an X11 session X11,
// then the portal, then uinput; in a Wayland session the portal, then uinput.
InputChoice chooseInputBackEnd(const InputProbes& probes);

// InputProbes::wayland from the session's environment variables.
bool isWaylandSession(const char* sessionType, const char* waylandDisplay);

}  // namespace glideon::platform
