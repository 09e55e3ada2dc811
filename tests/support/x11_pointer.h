#pragma once

#include <chrono>
#include <thread>

// Xlib's macros (None, Bool, Status) clash with other headers: include this one last.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace glideon::testing {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// The pointer on the default screen of `display`, as this client sees it.
inline Point pointer(Display* display) {
    Window root = 0;
    Window child = 0;
    Point point;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &point.x, &point.y, &windowX,
                  &windowY, &mask);
    return point;
}

// Polls the pointer until it stands at `expected` (or a generous bound passes).
inline Point waitForPointer(Display* display, Point expected) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    Point now = pointer(display);
    while (!(now == expected) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        now = pointer(display);
    }
    return now;
}

}  // namespace glideon::testing
