/*
 * Claims the tray selection on an X display and takes in icons that ask to dock, one for each
 * successful wait. The constructor creates the tray window, makes it the selection's owner and
 * only then broadcasts this, because a program that hears the news looks up the owner to send its
 * request to. waitForDock() later reads those requests from the same connection.
 */
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace glideon::testing {

// A minimal system tray on an X display (freedesktop system tray protocol over XEmbed): owns
// _NET_SYSTEM_TRAY_S0, announces itself, and docks the icon window that a program asks to
// dock into a window of its own at a known place. Used on one thread only.
class X11TrayHost {
  public:
    // The tray covers x 1200 to 1247 and y 8 to 55, so the screen must be at least 1248 by 56 to
    // show it whole. A docked icon has its centre near (1224, 32).
    static constexpr int kLeft = 1200;
    static constexpr int kTop = 8;
    static constexpr int kSide = 48;

    explicit X11TrayHost(const std::string& displayName)
        : display_(XOpenDisplay(displayName.c_str())) {
        if (display_ == nullptr) {
            throw std::runtime_error("cannot open display " + displayName);
        }
        const Window root = DefaultRootWindow(display_);
        XSetWindowAttributes attributes{};
        // Keeps a window manager from moving or framing the window, so the fixed position holds.
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
        tray_ =
            XCreateWindow(display_, root, kLeft, kTop, kSide, kSide, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapWindow(display_, tray_);
        opcode_ = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
        const Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
        XSetSelectionOwner(display_, selection, tray_, CurrentTime);
        // XSetSelectionOwner returns no verdict of its own, so the owner is read back from the
        // server.
        if (XGetSelectionOwner(display_, selection) != tray_) {
            throw std::runtime_error("another system tray owns the selection");
        }
        // Programs already running watch the root window for this message; it carries the time,
        // the selection and the owner window, in that order.
        XEvent manager{};
        manager.xclient.type = ClientMessage;
        manager.xclient.window = root;
        manager.xclient.message_type = XInternAtom(display_, "MANAGER", False);
        manager.xclient.format = 32;
        manager.xclient.data.l[0] = CurrentTime;
        manager.xclient.data.l[1] = static_cast<long>(selection);
        manager.xclient.data.l[2] = static_cast<long>(tray_);
        XSendEvent(display_, root, False, StructureNotifyMask, &manager);
        XSync(display_, False);
    }

    // Closing the connection makes the server destroy the tray window, with an icon still inside
    // it, and release the selection.
    ~X11TrayHost() { XCloseDisplay(display_); }
    Window window() const { return tray_; }
    X11TrayHost(const X11TrayHost&) = delete;
    X11TrayHost& operator=(const X11TrayHost&) = delete;

    // Waits for a dock request, then embeds and maps that icon. The icon window, or nothing.
    std::optional<Window> waitForDock(std::chrono::milliseconds limit) {
        // The time is checked between polls of up to 50 ms, so the wait can overrun: with no
        // events, a limit of 120 ms ends at about 150. A limit of 0 returns nothing without
        // reading the queue.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Xlib may already hold events it has read from the socket, which poll() would not
            // report, so the queue is emptied before sleeping. Events other than a dock request
            // are dropped.
            while (XPending(display_) > 0) {
                XEvent event{};
                XNextEvent(display_, &event);
                if (event.type == ClientMessage && event.xclient.message_type == opcode_ &&
                    event.xclient.data.l[1] == 0) {  // SYSTEM_TRAY_REQUEST_DOCK
                    const auto icon = static_cast<Window>(event.xclient.data.l[2]);
                    XReparentWindow(display_, icon, tray_, 0, 0);
                    XResizeWindow(display_, icon, kSide, kSide);
                    XMapRaised(display_, icon);
                    // The server has handled the move, resize and map before the caller gets the
                    // window. Later requests stay queued for the next call.
                    XSync(display_, False);
                    return icon;
                }
            }
            pollfd entry{ConnectionNumber(display_), POLLIN, 0};
            poll(&entry, 1, 50);
        }
        return std::nullopt;
    }

  private:
    Display* display_;
    Window tray_ = 0;
    Atom opcode_ = 0;
};

}  // namespace glideon::testing
