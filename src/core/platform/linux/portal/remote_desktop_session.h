#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/linux/dbus/bus_connection.h"

namespace glideon::platform {

// The desktop's RemoteDesktop portal session that the phone's input goes through, on the core
// loop. Nothing is asked at start: the first input asks (CreateSession, SelectDevices for a
// keyboard and a pointer, Start, where the desktop shows its consent dialog) and is dropped, as
// is everything that comes while the dialog is open: input is never queued to land later in
// whatever window has the focus by then. Once started, input goes out in the order it came.
// A session that ends (closed by the desktop, the portal gone, the bus lost, input refused) is
// logged once and asked for again at the next input; a refusal in the dialog waits a pause
// first, so that a phone still sending does not bring the dialog straight back.
//
// Where the portal is version 2 or later, the grant is kept: the restore token that Start hands
// back is stored (a private file) and offered at the next run, so that the desktop need not ask
// again.
class RemoteDesktopSession : public std::enable_shared_from_this<RemoteDesktopSession> {
  public:
    struct Options {
        std::uint32_t version = 1;
        // Where the restore token is kept; empty: not kept.
        std::filesystem::path restoreTokenFile;
        std::chrono::steady_clock::duration pauseAfterRefusal = std::chrono::seconds(30);
    };

    enum class Device { keyboard, pointer };

    // `bus`: a connection to the session bus that the probe opened, or null to open one.
    RemoteDesktopSession(boost::asio::io_context& context, UniqueBus bus, Options options);
    ~RemoteDesktopSession();
    RemoteDesktopSession(const RemoteDesktopSession&) = delete;
    RemoteDesktopSession& operator=(const RemoteDesktopSession&) = delete;

    // Whether input for `device` can go to the desktop now. When it cannot, the caller drops
    // it; a session not asked for yet is asked for now.
    bool ready(Device device);

    // The portal's input calls; each needs ready() first, else throws std::runtime_error.
    void notifyPointerMotion(double dx, double dy);
    // `button`: a Linux evdev code (BTN_LEFT ...).
    void notifyPointerButton(std::int32_t button, bool pressed);
    void notifyPointerAxis(double dx, double dy, bool finish);
    void notifyKeyboardKeysym(std::uint32_t keysym, bool pressed);

    // Calls `sent` on the loop once the portal has answered every input call made so far, or
    // with why one failed. Input calls are sent one at a time, in order.
    void whenSent(std::function<void(std::exception_ptr failure)> sent);

  private:
    enum class State { idle, asking, started, pausing };
    using Results = std::map<std::string, std::string>;

    void startAsking();
    // A name for a request or a session, unique in this run.
    std::string nextToken();
    void connect();
    // One portal request: `method` with the arguments `append` adds after the options'
    // handle_token, whose Response signal goes to `answered` with the results.
    void request(const char* method, const std::function<void(sd_bus_message*)>& appendBefore,
                 const std::function<void(sd_bus_message*)>& appendOptions,
                 std::function<void(const Results&)> answered);
    void onCreated(const Results& results);
    void onDevicesSelected();
    void onStarted(const Results& results);
    void refused(const std::string& why);
    // Ends the session with one log line; input asks again from then on.
    void ended(const std::string& why);
    void closeSession();
    // One input call: its method and what follows the session path and the options. A
    // pointer motion keeps its amounts, so that motions waiting together go as one.
    struct InputCall {
        const char* method = nullptr;
        std::function<void(sd_bus_message*)> append;
        bool motion = false;
        double dx = 0;
        double dy = 0;
    };
    void queueInput(InputCall call);
    void sendNextInput();
    void settleSends(std::exception_ptr failure);
    std::string readRestoreToken() const;
    void keepRestoreToken(const std::string& token);

    boost::asio::io_context& context_;
    UniqueBus probedBus_;
    Options options_;
    std::shared_ptr<BusConnection> connection_;
    BusSubscription responseMatch_;
    BusSubscription closedMatch_;
    BusSubscription ownerMatch_;
    State state_ = State::idle;
    std::uint64_t attempt_ = 0;
    std::uint64_t tokens_ = 0;
    std::string sessionPath_;
    std::uint32_t devices_ = 0;
    std::uint64_t dropped_ = 0;
    std::chrono::steady_clock::time_point pauseEnd_;
    // Input calls go one at a time: xdg-desktop-portal handles each call on a thread of its
    // own, so calls sent together can reach the desktop in another order (a key's release
    // before its press). The next goes once the portal has answered the one before.
    std::deque<InputCall> queued_;
    bool inputInFlight_ = false;
    std::vector<std::function<void(std::exception_ptr)>> waiting_;
};

}  // namespace glideon::platform
