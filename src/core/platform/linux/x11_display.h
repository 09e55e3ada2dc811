#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Xlib's own types stay out of this header: its macros (None, Bool, Status) clash with others.
struct _XDisplay;

namespace glideon::platform {

struct XDisplayCloser {
    void operator()(_XDisplay* display) const;
};
using UniqueXDisplay = std::unique_ptr<_XDisplay, XDisplayCloser>;

// The connection to the X display named by DISPLAY, with the XTest extension, shared by all
// that act on that display (the pointer, typing, the media keys), so that their requests reach
// the server in the order they were made. It is opened at the first use.
//
// Xlib's default handlers end the process on a protocol error or a lost connection. Here a
// protocol error fails the operation that caused it, with a log line; a lost connection is
// logged once, fails the operation that finds it, and the next use opens the display again.
// One thread uses an instance at a time.
class X11Display {
  public:
    // The connection for DISPLAY (the same one for every caller while one is held). Throws
    // std::runtime_error with a clear reason when DISPLAY is not set.
    static std::shared_ptr<X11Display> forEnvironment();

    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // The open display; opens it first when it is not open (again after a loss). Throws
    // std::runtime_error with a clear reason when it cannot be opened or has no XTest.
    _XDisplay* get();

    // Counts the connections opened so far: state read from an earlier server (the keymap)
    // is stale once it changes.
    std::uint64_t generation() const { return generation_; }

    // Sends what is buffered; `sync` also waits until the server has handled it. Both then
    // `check`.
    void flush();
    void sync();

    // Throws std::runtime_error when the server refused a request since the last check, or
    // the connection was lost (the next `get` opens it again).
    void check();

    const std::string& name() const { return name_; }

  private:
    struct RequestError {
        int code = 0;
        int request = 0;
        int minorRequest = 0;
    };

    explicit X11Display(std::string name);

    void open();
    void close();
    // Whether the server has hung up; reads what is waiting to find out.
    bool hungUp();
    // Closes a connection found lost, and logs the loss once (until one is opened again).
    void forgetLostConnection();

    friend struct X11DisplayHandlers;

    std::string name_;
    UniqueXDisplay display_;
    std::uint64_t generation_ = 0;
    bool lost_ = false;
    bool reportedLost_ = false;
    std::optional<RequestError> error_;
};

}  // namespace glideon::platform
