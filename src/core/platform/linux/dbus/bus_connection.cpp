/*
 * Drives an sd-bus connection from an Asio loop. Outgoing calls and new matches queue work in
 * sd-bus and schedule a processing turn; process() dispatches until sd-bus has nothing left, then
 * waitForEvents() arms the socket and timer waits that lead back to it. Posted turns and waits
 * hold weak references, so they do not keep the connection alive. The first failure ends the cycle
 * for good and is reported through the loss handler. The object has no locking, so its methods
 * belong on the loop's thread.
 */
#include "core/platform/linux/dbus/bus_connection.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <boost/asio/post.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace glideon::platform {
namespace {

// Turns of sd_bus_process before the loop serves others again.
constexpr int dispatchesPerTurn = 64;

// Takes either sign, because sd-bus functions return negative errno values while
// sd_bus_message_get_errno gives a positive one.
std::string errnoText(int result) {
    return std::strerror(result < 0 ? -result : result);
}

// Runs inside sd_bus_process. The handler gets the reply in either case, with an empty text for
// success; the slot owns the handler, so it is not freed here.
int onReply(sd_bus_message* reply, void* userdata, sd_bus_error* /*unused*/) {
    auto& replied = *static_cast<BusConnection::ReplyHandler*>(userdata);
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    try {
        replied(reply, error != nullptr ? busErrorText(*error, sd_bus_message_get_errno(reply))
                                        : std::string());
    } catch (...) {
        // A handler that throws must not unwind through sd-bus.
    }
    return 0;
}

void deleteReplyHandler(void* userdata) {
    delete static_cast<BusConnection::ReplyHandler*>(userdata);
}

// What a match's callback needs. The match's slot owns it and frees it through the destroy
// callback.
struct PendingSignal {
    BusConnection::SignalHandler received;
    boost::asio::io_context* context;
};

// A signal is handled in a turn of its own, never inside sd-bus's dispatch: its handler may
// end matches (its own among them) and send calls.
int onSignal(sd_bus_message* signal, void* userdata, sd_bus_error* /*unused*/) {
    const auto& pending = *static_cast<PendingSignal*>(userdata);
    UniqueBusMessage kept(sd_bus_message_ref(signal));
    // The handler is copied and the message referenced, so both outlive the match if it ends
    // before this turn runs.
    boost::asio::post(*pending.context,
                      [received = pending.received, kept = std::shared_ptr<sd_bus_message>(
                                                        kept.release(), BusMessageDeleter{})] {
                          // Reading moves a position inside the message, so it is set back to the
                          // start before the handler reads.
                          if (sd_bus_message_rewind(kept.get(), 1) >= 0) {
                              received(kept.get());
                          }
                      });
    return 0;
}

void deletePendingSignal(void* userdata) {
    delete static_cast<PendingSignal*>(userdata);
}

}  // namespace

void BusDeleter::operator()(sd_bus* bus) const {
    sd_bus_flush_close_unref(bus);
}

void BusMessageDeleter::operator()(sd_bus_message* message) const {
    sd_bus_message_unref(message);
}

void BusSlotDeleter::operator()(sd_bus_slot* slot) const {
    sd_bus_slot_unref(slot);
}

UniqueBus openSessionBus() {
    sd_bus* bus = nullptr;
    const int result = sd_bus_open_user(&bus);
    if (result == -ENOMEDIUM) {
        throw std::runtime_error(
            "no D-Bus session bus (neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set)");
    }
    if (result < 0) {
        throw std::runtime_error("no D-Bus session bus (" + errnoText(result) + ")");
    }
    return UniqueBus(bus);
}

// Gives "name: message", or the name alone when the message is missing or empty. An error without
// a name falls back to the errno text.
std::string busErrorText(const sd_bus_error& error, int result) {
    if (error.name == nullptr) {
        return errnoText(result);
    }
    std::string text = error.name;
    if (error.message != nullptr && *error.message != '\0') {
        text += ": ";
        text += error.message;
    }
    return text;
}

std::shared_ptr<BusConnection> BusConnection::attach(boost::asio::io_context& context,
                                                     UniqueBus bus, LossHandler lost) {
    std::shared_ptr<BusConnection> connection(
        new BusConnection(context, std::move(bus), std::move(lost)));
    // Scheduling uses weak_from_this(), which yields nothing until a shared_ptr owns the object,
    // so this cannot happen in the constructor.
    connection->start();
    return connection;
}

BusConnection::BusConnection(boost::asio::io_context& context, UniqueBus bus, LossHandler lost)
    : context_(context),
      bus_(std::move(bus)),
      lost_(std::move(lost)),
      socket_(context),
      timeout_(context) {}

BusConnection::~BusConnection() {
    // The socket is sd-bus's: Asio stops watching it without closing it.
    if (socket_.is_open()) {
        socket_.release();
    }
}

void BusConnection::start() {
    const int fd = sd_bus_get_fd(bus_.get());
    if (fd < 0) {
        throw std::runtime_error("the D-Bus connection has no socket (" + errnoText(fd) + ")");
    }
    socket_.assign(fd);
    scheduleProcess();
}

// The bus's unique name in the form used within object paths: ":1.42" becomes "1_42". Empty when
// the name cannot be read.
std::string BusConnection::senderPathPart() const {
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus_.get(), &unique) < 0 || unique == nullptr) {
        return {};
    }
    std::string part = unique[0] == ':' ? unique + 1 : unique;
    for (char& character : part) {
        if (character == '.') {
            character = '_';
        }
    }
    return part;
}

void BusConnection::call(const UniqueBusMessage& call, ReplyHandler replied) {
    if (failed_) {
        throw std::runtime_error("the D-Bus connection is lost");
    }
    // On the heap because sd-bus carries it as a plain pointer until the reply arrives.
    auto* handler = new ReplyHandler(std::move(replied));
    sd_bus_slot* slot = nullptr;
    const int result = sd_bus_call_async(bus_.get(), &slot, call.get(), onReply, handler, 0);
    if (result < 0) {
        // The destroy callback is not set yet, so nothing else would free the handler.
        delete handler;
        throw std::runtime_error("cannot send a D-Bus call (" + errnoText(result) + ")");
    }
    // The bus keeps the slot until the reply has been handled, then frees the handler.
    sd_bus_slot_set_destroy_callback(slot, deleteReplyHandler);
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
    // sd-bus may only have queued the message, and the new call brings a reply deadline; a turn
    // writes it out and renews the waits.
    scheduleProcess();
}

BusSubscription BusConnection::subscribe(const std::string& path, const char* interface,
                                         const char* member, SignalHandler received) {
    if (failed_) {
        throw std::runtime_error("the D-Bus connection is lost");
    }
    auto* pending = new PendingSignal{std::move(received), &context_};
    sd_bus_slot* slot = nullptr;
    // The null sender matches signals from any sender. With no install callback, sd-bus closes the
    // connection if the bus refuses the match.
    const int result = sd_bus_match_signal_async(bus_.get(), &slot, nullptr, path.c_str(),
                                                 interface, member, onSignal, nullptr, pending);
    if (result < 0) {
        delete pending;
        throw std::runtime_error("cannot match a D-Bus signal (" + errnoText(result) + ")");
    }
    sd_bus_slot_set_destroy_callback(slot, deletePendingSignal);
    scheduleProcess();
    // The caller holds the only reference to the slot, so dropping the subscription ends the
    // match.
    return BusSubscription(slot);
}

// Posts one turn of process(), however many requests come before it runs.
void BusConnection::scheduleProcess() {
    if (processScheduled_ || failed_) {
        return;
    }
    processScheduled_ = true;
    boost::asio::post(context_, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            // Cleared first, so that process() and the handlers it runs can schedule the next
            // turn.
            self->processScheduled_ = false;
            self->process();
        }
    });
}

void BusConnection::process() {
    if (failed_) {
        return;
    }
    const auto self = shared_from_this();  // a handler may drop the last other reference
    // A positive result means progress was made and more may be waiting. After 64 such results the
    // rest moves to a posted turn, so a busy bus cannot starve the loop.
    for (int turn = 0; turn < dispatchesPerTurn; ++turn) {
        const int result = sd_bus_process(bus_.get(), nullptr);
        if (result < 0) {
            fail("the D-Bus connection broke (" + errnoText(result) + ")");
            return;
        }
        if (result == 0) {
            waitForEvents();
            return;
        }
    }
    scheduleProcess();
}

void BusConnection::waitForEvents() {
    const int events = sd_bus_get_events(bus_.get());
    if (events < 0) {
        fail("the D-Bus connection broke (" + errnoText(events) + ")");
        return;
    }
    // Makes the completion handler for one direction. The member pointer names the flag to clear,
    // which must happen before process(), or waitForEvents() would take the finished wait for a
    // pending one.
    const auto whenReady = [weak = weak_from_this()](bool BusConnection::*waiting) {
        return [weak, waiting](boost::system::error_code error) {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            self.get()->*waiting = false;
            if (!error) {
                self->process();
            }
        };
    };
    // process() also runs from posted turns and the timer while a wait is still pending; the flag
    // keeps waits for the same direction from piling up.
    if ((events & POLLIN) != 0 && !readWaiting_) {
        readWaiting_ = true;
        socket_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                           whenReady(&BusConnection::readWaiting_));
    }
    if ((events & POLLOUT) != 0 && !writeWaiting_) {
        writeWaiting_ = true;
        socket_.async_wait(boost::asio::posix::stream_descriptor::wait_write,
                           whenReady(&BusConnection::writeWaiting_));
    }
    std::uint64_t due = UINT64_MAX;
    if (sd_bus_get_timeout(bus_.get(), &due) >= 0 && due != UINT64_MAX) {
        // sd-bus counts on CLOCK_MONOTONIC, as steady_clock does on Linux.
        timeout_.expires_at(std::chrono::steady_clock::time_point(std::chrono::microseconds(due)));
        // Setting the expiry cancelled any earlier wait, whose handler then sees an error and does
        // nothing. A deadline already past fires at once.
        timeout_.async_wait([weak = weak_from_this()](boost::system::error_code error) {
            if (const auto self = weak.lock(); self && !error) {
                self->process();
            }
        });
    } else {
        timeout_.cancel();
    }
}

void BusConnection::fail(const std::string& reason) {
    if (failed_) {
        return;
    }
    // Set before the loss handler runs, so a call made from it throws and no further turn is
    // scheduled.
    failed_ = true;
    timeout_.cancel();
    // Pending waits complete with an error, which clears their flags without calling process().
    socket_.cancel();
    if (lost_) {
        // Moved out first, so the handler runs at most once and whatever it captured is released
        // when this block ends.
        auto lost = std::move(lost_);
        lost(reason);
    }
}

}  // namespace glideon::platform
