#pragma once

#include <systemd/sd-bus.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <string>

namespace glideon::platform {

struct BusDeleter {
    void operator()(sd_bus* bus) const;
};
using UniqueBus = std::unique_ptr<sd_bus, BusDeleter>;

struct BusMessageDeleter {
    void operator()(sd_bus_message* message) const;
};
using UniqueBusMessage = std::unique_ptr<sd_bus_message, BusMessageDeleter>;

// A signal match; the match ends with it.
struct BusSlotDeleter {
    void operator()(sd_bus_slot* slot) const;
};
using BusSubscription = std::unique_ptr<sd_bus_slot, BusSlotDeleter>;

// The user's session bus (DBUS_SESSION_BUS_ADDRESS), connected synchronously. Throws
// std::runtime_error with the reason.
UniqueBus openSessionBus();

// A D-Bus error's name and message as one text, or the errno's text when the error has none.
std::string busErrorText(const sd_bus_error& error, int result);

// A connection to the bus served by the core loop: Asio watches its socket and a timer its
// timeouts, so replies and signals are handled on the loop, one at a time, like everything else
// in the core. Single-threaded, as sd-bus is.
class BusConnection : public std::enable_shared_from_this<BusConnection> {
  public:
    // Called with the reply to a method call, or with the D-Bus error that came instead
    // (`error` empty on success).
    using ReplyHandler = std::function<void(sd_bus_message* reply, const std::string& error)>;
    using SignalHandler = std::function<void(sd_bus_message* signal)>;
    // Called once, on the loop, when the connection breaks (the bus went away).
    using LossHandler = std::function<void(const std::string& reason)>;

    // Serves `bus` on `context`'s loop from now on.
    static std::shared_ptr<BusConnection> attach(boost::asio::io_context& context, UniqueBus bus,
                                                 LossHandler lost);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    sd_bus* bus() const { return bus_.get(); }
    // This connection's unique name without its colon, dots as underscores: the form portal
    // request paths take.
    std::string senderPathPart() const;

    // Sends `call` (made with sd_bus_message_new_method_call); `replied` runs on the loop.
    // Throws std::runtime_error when it cannot be queued.
    void call(const UniqueBusMessage& call, ReplyHandler replied);
    // Matches signals from any sender on `path`; the match is asked of the
    // bus before anything sent after it. Throws std::runtime_error.
    BusSubscription subscribe(const std::string& path, const char* interface, const char* member,
                              SignalHandler received);

  private:
    BusConnection(boost::asio::io_context& context, UniqueBus bus, LossHandler lost);

    void start();
    // Lets sd-bus read, write and dispatch what is due, then waits for what it wants next.
    void process();
    void scheduleProcess();
    void waitForEvents();
    void fail(const std::string& reason);

    boost::asio::io_context& context_;
    UniqueBus bus_;
    LossHandler lost_;
    boost::asio::posix::stream_descriptor socket_;
    boost::asio::steady_timer timeout_;
    bool readWaiting_ = false;
    bool writeWaiting_ = false;
    bool processScheduled_ = false;
    bool failed_ = false;
};

}  // namespace glideon::platform
