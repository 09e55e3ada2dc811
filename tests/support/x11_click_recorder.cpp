// Test helper: covers the screen of $DISPLAY with one window and prints its button events,
// one line each, for tests that drive the pointer from outside (the browser tests):
//   ready
//   press BUTTON X Y
//   release BUTTON X Y
// Runs until it is killed or the X server goes away.
#include <cstdio>
#include <cstdlib>

// clang-format off
#include <X11/Xlib.h>
// clang-format on

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_click_recorder: cannot open display %s\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(unset)");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    const Window window =
        XCreateWindow(display, root, 0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
                      static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window);

    XEvent event;
    for (;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            std::printf("ready\n");
        } else if (event.type == ButtonPress || event.type == ButtonRelease) {
            std::printf("%s %u %d %d\n", event.type == ButtonPress ? "press" : "release",
                        event.xbutton.button, event.xbutton.x_root, event.xbutton.y_root);
        }
        std::fflush(stdout);
    }
}
