// One connection per X display, with handlers that turn Xlib's fatal errors into failures.
#include "core/platform/linux/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/log/debug_log.h"

namespace glideon::platform {

// Xlib's handlers are process-wide and also serve connections that are not ours (Qt's): those
// go on to the handlers that were installed before. Ours are installed with the first
// connection we open.
struct X11DisplayHandlers {
    static X11DisplayHandlers& installed() {
        static X11DisplayHandlers handlers;
        return handlers;
    }

    static void adopt(Display* display, X11Display* self) {
        X11DisplayHandlers& handlers = installed();
        {
            std::lock_guard lock(handlers.mutex);
            handlers.owners[display] = self;
        }
        // Called instead of exit() once the connection is gone (libX11 1.7 and later).
        XSetIOErrorExitHandler(display, &onConnectionLost, self);
    }

    static void release(Display* display) {
        X11DisplayHandlers& handlers = installed();
        std::lock_guard lock(handlers.mutex);
        handlers.owners.erase(display);
    }

    X11Display* owner(Display* display) {
        std::lock_guard lock(mutex);
        const auto found = owners.find(display);
        return found != owners.end() ? found->second : nullptr;
    }

    // Runs inside Xlib: it must not make requests, so the error is only noted here.
    static int onRequestError(Display* display, XErrorEvent* event) {
        X11DisplayHandlers& handlers = installed();
        if (X11Display* self = handlers.owner(display)) {
            if (!self->error_) {
                self->error_ = X11Display::RequestError{event->error_code, event->request_code,
                                                        event->minor_code};
            }
            return 0;
        }
        const XErrorHandler previous = handlers.previousErrorHandler;
        return previous != nullptr ? previous(display, event) : 0;
    }

    // Xlib's default prints a message of its own; ours is logged once, by `check`.
    static int onConnectionError(Display* display) {
        X11DisplayHandlers& handlers = installed();
        if (handlers.owner(display) != nullptr) {
            return 0;
        }
        const XIOErrorHandler previous = handlers.previousConnectionHandler;
        return previous != nullptr ? previous(display) : 0;
    }

    static void onConnectionLost(Display*, void* self) {
        static_cast<X11Display*>(self)->lost_ = true;
    }

    std::mutex mutex;
    // Our connections, each with the instance that holds it.
    std::map<Display*, X11Display*> owners;
    const XErrorHandler previousErrorHandler = XSetErrorHandler(&onRequestError);
    const XIOErrorHandler previousConnectionHandler = XSetIOErrorHandler(&onConnectionError);
};

void XDisplayCloser::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

std::shared_ptr<X11Display> X11Display::forEnvironment() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        throw std::runtime_error("no X display: DISPLAY is not set");
    }
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<X11Display>> opened;
    std::lock_guard lock(mutex);
    if (auto existing = opened[name].lock()) {
        return existing;
    }
    std::shared_ptr<X11Display> display(new X11Display(name));
    opened[name] = display;
    return display;
}

X11Display::X11Display(std::string name) : name_(std::move(name)) {}

X11Display::~X11Display() {
    close();
}

_XDisplay* X11Display::get() {
    if (display_ && hungUp()) {
        forgetLostConnection();
    }
    if (!display_) {
        open();
    }
    return display_.get();
}

void X11Display::open() {
    UniqueXDisplay display(XOpenDisplay(name_.c_str()));
    if (!display) {
        throw std::runtime_error("cannot open X display " + name_);
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor) == False) {
        throw std::runtime_error("the X display " + name_ + " has no XTest extension");
    }
    X11DisplayHandlers::adopt(display.get(), this);
    // Our input still arrives while another client has grabbed the server.
    XTestGrabControl(display.get(), True);
    display_ = std::move(display);
    ++generation_;
    if (reportedLost_) {
        reportedLost_ = false;
        debugLog("Connected to the X display " + name_ + " again");
    }
}

void X11Display::close() {
    if (!display_) {
        return;
    }
    if (!lost_) {
        XSync(display_.get(), False);  // errors of the last requests still reach our handler
    }
    X11DisplayHandlers::release(display_.get());
    display_.reset();
    lost_ = false;
    error_.reset();
}

void X11Display::forgetLostConnection() {
    close();
    if (!reportedLost_) {
        reportedLost_ = true;
        debugLog("Lost the connection to the X display " + name_);
    }
}

bool X11Display::hungUp() {
    if (lost_) {
        return true;
    }
    // A server that went away leaves the socket readable (at its end); reading finds it.
    pollfd entry{ConnectionNumber(display_.get()), POLLIN, 0};
    if (poll(&entry, 1, 0) > 0) {
        XEventsQueued(display_.get(), QueuedAfterReading);
    }
    return lost_;
}

void X11Display::flush() {
    if (display_ && !lost_) {
        XFlush(display_.get());
    }
    check();
}

void X11Display::sync() {
    if (display_ && !lost_) {
        XSync(display_.get(), False);
    }
    check();
}

void X11Display::check() {
    if (lost_) {
        forgetLostConnection();
        throw std::runtime_error("lost the connection to the X display " + name_);
    }
    if (!error_) {
        return;
    }
    const RequestError error = *error_;
    error_.reset();
    std::array<char, 160> text{};
    XGetErrorText(display_.get(), error.code, text.data(), static_cast<int>(text.size()));
    std::array<char, 80> request{};
    const std::string number = std::to_string(error.request);
    XGetErrorDatabaseText(display_.get(), "XRequest", number.c_str(), "", request.data(),
                          static_cast<int>(request.size()));
    const std::string name = request[0] != '\0'
                                 ? std::string(request.data())
                                 : "request " + number + "." + std::to_string(error.minorRequest);
    const std::string description =
        "the X display " + name_ + " refused " + name + ": " + text.data();
    debugLog("Error in an X request: " + description);
    throw std::runtime_error(description);
}

}  // namespace glideon::platform
