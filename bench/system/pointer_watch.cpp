/*
 * Moves the X pointer and records when each move is seen, over two connections to one display. A
 * thread reads motion events from the watcher connection, stamps them and adds them to a list
 * guarded by the mutex, waking whoever waits; callers send motion through the injector. placeAt
 * joins both halves: it injects a move, waits for its sighting and leaves the list empty, so it
 * comes before each measurement.
 */
#include "system/pointer_watch.h"

#include <poll.h>

#include <stdexcept>

// Xlib's macros (None, Bool, Status) clash with other headers: it comes last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace glideon::bench {

// The null checks matter when the constructor throws after one of the two connections has opened.
struct PointerWatch::DisplayConnections {
    Display* watcher = nullptr;
    Display* injector = nullptr;
    ~DisplayConnections() {
        if (watcher != nullptr) {
            XCloseDisplay(watcher);
        }
        if (injector != nullptr) {
            XCloseDisplay(injector);
        }
    }
};

PointerWatch::PointerWatch(const std::string& display)
    : displays_(std::make_unique<DisplayConnections>()) {
    displays_->watcher = XOpenDisplay(display.c_str());
    displays_->injector = XOpenDisplay(display.c_str());
    if (displays_->watcher == nullptr || displays_->injector == nullptr) {
        throw std::runtime_error("cannot open X display " + display);
    }
    XSelectInput(displays_->watcher, DefaultRootWindow(displays_->watcher), PointerMotionMask);
    // Waits until the server has handled the selection, so motion sent after construction is
    // reported.
    XSync(displays_->watcher, False);
    thread_ = std::thread([this] { watch(); });
}

PointerWatch::~PointerWatch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The thread must end before `displays_` is destroyed, since it reads from that connection.
    thread_.join();
}

void PointerWatch::watch() {
    Display* display = displays_->watcher;
    pollfd entry{ConnectionNumber(display), POLLIN, 0};
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        // Empties Xlib's own queue first: poll sees the socket, not events already read from it.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const auto now = Clock::now();
            if (event.type == MotionNotify) {
                std::lock_guard lock(mutex_);
                sightings_.push_back({now, event.xmotion.x_root, event.xmotion.y_root});
                seen_.notify_all();
            }
        }
        // Wakes as soon as data arrives; the 20 ms limit lets the loop notice `stopping_`.
        poll(&entry, 1, 20);
    }
}

void PointerWatch::injectMotion(int x, int y) {
    Display* display = displays_->injector;
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XFlush(display);
}

void PointerWatch::placeAt(int x, int y) {
    // Earlier sightings may hold (x, y) too: only the ones after this motion count.
    {
        std::lock_guard lock(mutex_);
        sightings_.clear();
    }
    // A motion to where the pointer already is makes no event: step aside first.
    injectMotion(x + 1, y + 1);
    injectMotion(x, y);
    const auto there = waitFor([&](const PointerSighting& s) { return s.x == x && s.y == y; },
                               std::chrono::seconds(5));
    if (!there) {
        throw std::runtime_error("the pointer did not reach its starting place");
    }
    std::lock_guard lock(mutex_);
    sightings_.clear();
}

std::vector<PointerSighting> PointerWatch::sightings() {
    std::lock_guard lock(mutex_);
    return sightings_;
}

}  // namespace glideon::bench
