/*
 * Gets access to input from the desktop portal and then sends input over the session bus, one call
 * at a time. The first ready call starts the chain CreateSession, SelectDevices, Start; request
 * sends each step, and its Response signal leads to the next. refused puts the session into a
 * pause, ended returns it to idle. Answers are compared with attempt_, so one from an earlier
 * attempt is passed over. Inputs pass through queueInput and sendNextInput, and whenSent tells
 * when the queue has run empty. The bus callbacks hold weak pointers, so a shared_ptr must own the
 * object.
 */
#include "core/platform/linux/portal/remote_desktop_session.h"

#include <systemd/sd-bus.h>

#include <boost/asio/post.hpp>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/log/debug_log.h"
#include "core/platform/linux/portal/portal_probe.h"
#include "core/platform/private_files.h"

namespace glideon::platform {
namespace {

constexpr std::uint32_t keyboardDevice = 1;
constexpr std::uint32_t pointerDevice = 2;
// SelectDevices' persist_mode: until the grant is revoked.
constexpr std::uint32_t persistUntilRevoked = 2;
// The restore token is a short opaque text; a longer file is not one of ours.
constexpr std::size_t maxRestoreToken = 4096;

constexpr const char* requestInterface = "org.freedesktop.portal.Request";
constexpr const char* sessionInterface = "org.freedesktop.portal.Session";

// sd-bus reports failure as a negative number. The exception made of it ends in refused while
// access is being asked for, and in ended while input is sent.
void check(int result, const char* what) {
    if (result < 0) {
        throw std::runtime_error(std::string("cannot build the portal's ") + what + " call");
    }
}

// The message has an owner from the start, so a later check that throws while arguments are added
// also frees it.
UniqueBusMessage newCall(sd_bus* bus, const char* path, const char* interface, const char* method) {
    sd_bus_message* message = nullptr;
    check(sd_bus_message_new_method_call(bus, &message, portalService, path, interface, method),
          method);
    return UniqueBusMessage(message);
}

// The results of a Response signal (a{sv}): strings and object paths as they are, unsigned
// integers in decimal; other types are passed over.
std::map<std::string, std::string> readResults(sd_bus_message* message) {
    std::map<std::string, std::string> results;
    // An empty or unreadable dictionary gives an empty map; the steps that read it decide what a
    // missing key means.
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) {
        return results;
    }
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_read(message, "s", &key) < 0 ||
            sd_bus_message_peek_type(message, &type, &contents) < 0 || contents == nullptr) {
            // After a failed read the position in the message is unknown, so the reading stops
            // with the results gathered so far.
            break;
        }
        // For a variant, peek_type gives the signature of the value inside, such as "s" for a
        // string.
        const std::string_view signature = contents;
        if (signature == "s" || signature == "o") {
            const char* text = nullptr;
            // `contents` also serves as the type to read, so one call covers strings and object
            // paths. The text lies inside the message and is copied into the map.
            if (sd_bus_message_read(message, "v", contents, &text) >= 0 && text != nullptr) {
                results[key] = text;
            }
        } else if (signature == "u") {
            std::uint32_t number = 0;
            if (sd_bus_message_read(message, "v", "u", &number) >= 0) {
                results[key] = std::to_string(number);
            }
        } else {
            // An unread value has to be stepped over, or the entry could not be left and the loop
            // would not reach the next one.
            sd_bus_message_skip(message, "v");
        }
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    return results;
}

std::string devicesText(std::uint32_t devices) {
    if ((devices & keyboardDevice) != 0 && (devices & pointerDevice) != 0) {
        return "keyboard and pointer";
    }
    if ((devices & keyboardDevice) != 0) {
        return "the keyboard only";
    }
    if ((devices & pointerDevice) != 0) {
        return "the pointer only";
    }
    return "no device";
}

}  // namespace

RemoteDesktopSession::RemoteDesktopSession(boost::asio::io_context& context, UniqueBus bus,
                                           Options options)
    : context_(context), probedBus_(std::move(bus)), options_(std::move(options)) {}

RemoteDesktopSession::~RemoteDesktopSession() {
    closeSession();
}

// More than a question: from idle it starts the request for access, and the input it was asked for
// is counted as dropped. Once the pause is over, the same call goes from pausing through idle to
// asking.
bool RemoteDesktopSession::ready(Device device) {
    if (state_ == State::pausing && std::chrono::steady_clock::now() >= pauseEnd_) {
        state_ = State::idle;
    }
    switch (state_) {
        case State::started:
            // A grant may cover one device only. The other then stays not ready, and access is not
            // asked for again on its account.
            return (devices_ & (device == Device::keyboard ? keyboardDevice : pointerDevice)) != 0;
        case State::idle:
            startAsking();
            // Counted after startAsking, which sets the count back to zero; the other way round
            // this input would be missing from the log line.
            ++dropped_;
            return false;
        case State::asking:
            ++dropped_;
            return false;
        case State::pausing:
            return false;
    }
    return false;
}

void RemoteDesktopSession::startAsking() {
    state_ = State::asking;
    // From here on, callbacks that carry the old number do nothing, so a late answer cannot touch
    // the new attempt.
    ++attempt_;
    dropped_ = 0;
    sessionPath_.clear();
    devices_ = 0;
    try {
        connect();
        debugLog(
            "Input: asking the RemoteDesktop portal for keyboard and pointer access (the "
            "desktop shows its dialog; input is dropped until it is answered)");
        const std::string token = nextToken();
        // The answer handler may use a bare `this`, because request calls it only while holding a
        // shared pointer to the session.
        request(
            "CreateSession", {},
            [token](sd_bus_message* message) {
                check(sd_bus_message_append(message, "{sv}", "session_handle_token", "s",
                                            token.c_str()),
                      "CreateSession");
            },
            [this](const Results& results) { onCreated(results); });
    } catch (const std::exception& error) {
        // A bus that cannot be reached counts as a refusal, so the pause applies and not every
        // input tries to connect again.
        refused(error.what());
    }
}

std::string RemoteDesktopSession::nextToken() {
    // The counter only goes up, so a retry gets new request paths. If the session token is
    // glideon1, CreateSession's own request is glideon2, SelectDevices glideon3 and Start
    // glideon4.
    return "glideon" + std::to_string(++tokens_);
}

void RemoteDesktopSession::connect() {
    if (connection_) {
        return;
    }
    // The probe's connection serves the first time; after a loss a new one is opened.
    UniqueBus bus = probedBus_ ? std::move(probedBus_) : openSessionBus();
    connection_ = BusConnection::attach(context_, std::move(bus),
                                        [weak = weak_from_this()](const std::string& reason) {
                                            if (const auto self = weak.lock()) {
                                                // Its matches and session went with it.
                                                self->ownerMatch_.reset();
                                                // Dropped before ended is called, so closeSession
                                                // finds no connection and merely forgets the
                                                // session.
                                                self->connection_.reset();
                                                self->ended(reason);
                                            }
                                        });
    // The portal's exit ends its sessions without a Closed signal.
    ownerMatch_ = connection_->subscribe(
        "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        [weak = weak_from_this()](sd_bus_message* signal) {
            const char* name = nullptr;
            const char* oldOwner = nullptr;
            const char* newOwner = nullptr;
            const auto self = weak.lock();
            // The signal carries the name, its old owner and its new one. An empty new owner means
            // that nobody took the portal's name over. In idle and pausing there is no session to
            // end.
            if (self && sd_bus_message_read(signal, "sss", &name, &oldOwner, &newOwner) >= 0 &&
                std::string_view(name) == portalService && *newOwner == '\0' &&
                self->state_ != State::idle && self->state_ != State::pausing) {
                // Cleared first so that ended sends no Close: that session went with the portal,
                // and the call could make the bus start the portal again.
                self->sessionPath_.clear();
                self->ended("the desktop portal went away");
            }
        });
}

// Sends one portal method whose real answer comes later as a Response signal on a request object.
// A message is written front to back, so appendBefore adds the arguments that stand ahead of the
// options, and appendOptions adds entries to the open options dictionary.
void RemoteDesktopSession::request(const char* method,
                                   const std::function<void(sd_bus_message*)>& appendBefore,
                                   const std::function<void(sd_bus_message*)>& appendOptions,
                                   std::function<void(const Results&)> answered) {
    const std::string token = nextToken();
    // The portal forms this path from the caller's bus name and the token, so it is known in
    // advance: sender part 1_42 with token glideon2 gives a path ending in /1_42/glideon2.
    const std::string path =
        "/org/freedesktop/portal/desktop/request/" + connection_->senderPathPart() + "/" + token;
    const std::uint64_t attempt = attempt_;
    // Matched before the call: the answer may come at once.
    responseMatch_ = connection_->subscribe(
        path, requestInterface, "Response",
        [weak = weak_from_this(), attempt, answered = std::move(answered)](sd_bus_message* signal) {
            const auto self = weak.lock();
            if (!self || self->attempt_ != attempt || self->state_ != State::asking) {
                return;
            }
            // Released before `answered` runs, because the next step stores its own match in the
            // same member; releasing it afterwards would drop that new match and lose the next
            // answer.
            self->responseMatch_.reset();
            std::uint32_t response = 2;
            if (sd_bus_message_read(signal, "u", &response) < 0) {
                self->refused("the portal's answer could not be read");
                return;
            }
            if (response == 1) {
                self->refused("cancelled in the desktop's dialog");
                return;
            }
            if (response != 0) {
                self->refused("the desktop ended the request");
                return;
            }
            try {
                // The handler may send the next step from here. What it throws, such as a missing
                // session handle or a call that cannot be built, becomes a refusal.
                answered(readResults(signal));
            } catch (const std::exception& error) {
                self->refused(error.what());
            }
        });
    auto call = newCall(connection_->bus(), portalObject, remoteDesktopInterface, method);
    if (appendBefore) {
        appendBefore(call.get());
    }
    check(sd_bus_message_open_container(call.get(), 'a', "{sv}"), method);
    // Makes the portal answer on the path matched above.
    check(sd_bus_message_append(call.get(), "{sv}", "handle_token", "s", token.c_str()), method);
    appendOptions(call.get());
    check(sd_bus_message_close_container(call.get()), method);
    // Only an error matters here, since a good reply just means that the request was taken up. The
    // state is checked because the attempt may have been settled by then through another signal.
    connection_->call(call, [weak = weak_from_this(), attempt, method = std::string(method)](
                                sd_bus_message*, const std::string& error) {
        const auto self = weak.lock();
        if (self && !error.empty() && self->attempt_ == attempt && self->state_ == State::asking) {
            self->refused(method + " failed: " + error);
        }
    });
}

// Takes the session's path from the answer, watches for its end and goes on to choose the devices.
// An exception from here reaches request's handler and becomes a refusal.
void RemoteDesktopSession::onCreated(const Results& results) {
    const auto handle = results.find("session_handle");
    if (handle == results.end() || handle->second.empty()) {
        throw std::runtime_error("the portal made no session");
    }
    sessionPath_ = handle->second;
    closedMatch_ = connection_->subscribe(
        sessionPath_, sessionInterface, "Closed",
        [weak = weak_from_this(), attempt = attempt_](sd_bus_message*) {
            const auto self = weak.lock();
            // An empty path means that the session has already been given up on this side, so its
            // closing is no news.
            if (!self || self->attempt_ != attempt || self->sessionPath_.empty()) {
                return;
            }
            self->sessionPath_.clear();  // the portal closed it: nothing to close
            // While asking, the answer to Start says why (GNOME closes a refused session,
            // sometimes before it answers).
            if (self->state_ != State::asking) {
                self->ended("the desktop closed the RemoteDesktop session");
            }
        });
    const std::string session = sessionPath_;
    // Lasting grants came with version 2 of the interface; for version 1 neither the mode nor the
    // token is sent.
    const std::string restoreToken = options_.version >= 2 ? readRestoreToken() : std::string();
    const bool persist = options_.version >= 2 && !options_.restoreTokenFile.empty();
    request(
        "SelectDevices",
        [session](sd_bus_message* message) {
            check(sd_bus_message_append(message, "o", session.c_str()), "SelectDevices");
        },
        [persist, restoreToken](sd_bus_message* message) {
            check(sd_bus_message_append(message, "{sv}", "types", "u",
                                        keyboardDevice | pointerDevice),
                  "SelectDevices");
            if (persist) {
                check(sd_bus_message_append(message, "{sv}", "persist_mode", "u",
                                            persistUntilRevoked),
                      "SelectDevices");
            }
            // The first run sends the mode alone. The token that comes with Start's answer is sent
            // here at the next session, so that the desktop can restore the grant.
            if (persist && !restoreToken.empty()) {
                check(sd_bus_message_append(message, "{sv}", "restore_token", "s",
                                            restoreToken.c_str()),
                      "SelectDevices");
            }
        },
        [this](const Results&) { onDevicesSelected(); });
}

// Start is the step at which the desktop asks the user, so its answer may take as long as the user
// does; until then the state stays asking and input is dropped.
void RemoteDesktopSession::onDevicesSelected() {
    const std::string session = sessionPath_;
    request(
        "Start",
        [session](sd_bus_message* message) {
            check(sd_bus_message_append(message, "os", session.c_str(), ""), "Start");
        },
        [](sd_bus_message*) {}, [this](const Results& results) { onStarted(results); });
}

void RemoteDesktopSession::onStarted(const Results& results) {
    const auto devices = results.find("devices");
    // readResults has turned the number into decimal text: "3" stands for both devices, "1" for
    // the keyboard. Without the entry, both devices asked for are taken as granted. Text that is
    // no number throws while the state is still asking, and so becomes a refusal.
    devices_ = devices != results.end() ? static_cast<std::uint32_t>(std::stoul(devices->second))
                                        : keyboardDevice | pointerDevice;
    state_ = State::started;
    std::string line = "Input: the RemoteDesktop portal granted " + devicesText(devices_);
    if (dropped_ > 0) {
        line += " (" + std::to_string(dropped_) + " inputs that came while asking were dropped)";
    }
    // A restore token is used up when a session is restored with it, so the new one has to replace
    // it in the file after each grant.
    if (const auto token = results.find("restore_token"); token != results.end()) {
        keepRestoreToken(token->second);
    }
    debugLog(line);
}

// Ends an attempt and starts the pause. A session made in an earlier step is closed. There are no
// sends to settle, because queueInput takes nothing before the grant.
void RemoteDesktopSession::refused(const std::string& why) {
    responseMatch_.reset();
    closeSession();
    state_ = State::pausing;
    pauseEnd_ = std::chrono::steady_clock::now() + options_.pauseAfterRefusal;
    // Rounded up, so the log does not name too early a time: a pause of 1500 ms reads as 2 s.
    const auto seconds =
        std::chrono::ceil<std::chrono::seconds>(options_.pauseAfterRefusal).count();
    debugLog("Input: the RemoteDesktop portal gave no access (" + why +
             "); input is dropped, and access asked for again at the first input after " +
             std::to_string(seconds) + " s");
}

// Ends a session from outside its normal course. A loss while asking is treated as a refusal with
// its pause; after a grant the state goes straight to idle, so the next ready call asks again.
void RemoteDesktopSession::ended(const std::string& why) {
    if (state_ == State::asking) {
        refused(why);
        return;
    }
    // Remembered now, because the state changes before the log line is due.
    const bool wasStarted = state_ == State::started;
    responseMatch_.reset();
    closeSession();
    state_ = State::idle;
    // Inputs still queued are discarded, and those waiting in whenSent learn the reason.
    settleSends(std::make_exception_ptr(std::runtime_error(why)));
    if (wasStarted) {
        debugLog("Input: the RemoteDesktop session ended (" + why +
                 "); access is asked for again at the next input");
    }
}

void RemoteDesktopSession::closeSession() {
    // Unsubscribed first, so that closing the session here does not come back as the desktop
    // closing it.
    closedMatch_.reset();
    if (sessionPath_.empty() || !connection_) {
        sessionPath_.clear();
        return;
    }
    try {
        auto close = newCall(connection_->bus(), sessionPath_.c_str(), sessionInterface, "Close");
        connection_->call(close, [](sd_bus_message*, const std::string&) {});
    } catch (const std::exception&) {
        // The connection is going: the portal closes the session with it.
    }
    sessionPath_.clear();
}

// Takes an input for sending in order and throws when there is no grant. At most one call is under
// way, so inputs collect here while the portal is slow to answer.
void RemoteDesktopSession::queueInput(InputCall call) {
    if (state_ != State::started || !connection_) {
        throw std::runtime_error("the RemoteDesktop portal has not granted input");
    }
    // Only the last queued entry can be merged into: moves of (3, 0) and (2, -1) become one of (5,
    // -1), but a click between them keeps them apart and so happens at the right place. The move
    // under way has left the queue and is not changed.
    if (call.motion && !queued_.empty() && queued_.back().motion) {
        queued_.back().dx += call.dx;  // the pointer ends where both would have taken it
        queued_.back().dy += call.dy;
        return;
    }
    queued_.push_back(std::move(call));
    if (!inputInFlight_) {
        sendNextInput();
    }
}

// Sends the front of the queue; the answer to it calls this method again, until the queue is empty
// and the waiting callbacks are told of success.
void RemoteDesktopSession::sendNextInput() {
    if (queued_.empty()) {
        settleSends(nullptr);
        return;
    }
    const InputCall next = std::move(queued_.front());
    queued_.pop_front();
    try {
        auto call = newCall(connection_->bus(), portalObject, remoteDesktopInterface, next.method);
        check(sd_bus_message_append(call.get(), "o", sessionPath_.c_str()), next.method);
        if (next.motion) {
            // The 0 is the number of entries in the options dictionary, which is left empty.
            check(sd_bus_message_append(call.get(), "a{sv}dd", 0, next.dx, next.dy), next.method);
        } else {
            next.append(call.get());
        }
        inputInFlight_ = true;
        connection_->call(
            call, [weak = weak_from_this(), attempt = attempt_, method = std::string(next.method)](
                      sd_bus_message*, const std::string& error) {
                const auto self = weak.lock();
                // The in-flight mark may by now belong to a newer session, so an answer from an
                // older attempt must not clear it.
                if (!self || self->attempt_ != attempt) {
                    return;
                }
                self->inputInFlight_ = false;
                if (!error.empty()) {
                    // When the session has already ended, its sends are settled and a late error
                    // has nothing more to end.
                    if (self->state_ == State::started) {
                        self->ended(method + " failed: " + error);
                    }
                    return;
                }
                self->sendNextInput();
            });
    } catch (const std::exception& error) {
        inputInFlight_ = false;
        ended(std::string(next.method) + " could not be sent: " + error.what());
    }
}

// Carries its amounts as plain fields instead of an append function, so that queueInput can still
// add to them.
void RemoteDesktopSession::notifyPointerMotion(double dx, double dy) {
    queueInput({"NotifyPointerMotion", {}, true, dx, dy});
}

void RemoteDesktopSession::notifyPointerButton(std::int32_t button, bool pressed) {
    queueInput({"NotifyPointerButton", [button, pressed](sd_bus_message* message) {
                    check(sd_bus_message_append(message, "a{sv}iu", 0, button, pressed ? 1U : 0U),
                          "NotifyPointerButton");
                }});
}

void RemoteDesktopSession::notifyPointerAxis(double dx, double dy, bool finish) {
    queueInput(
        {"NotifyPointerAxis", [dx, dy, finish](sd_bus_message* message) {
             if (finish) {
                 // One entry in the options: `finish` as a boolean, which sd-bus reads from an
                 // int.
                 check(sd_bus_message_append(message, "a{sv}dd", 1, "finish", "b", 1, dx, dy),
                       "NotifyPointerAxis");
             } else {
                 check(sd_bus_message_append(message, "a{sv}dd", 0, dx, dy), "NotifyPointerAxis");
             }
         }});
}

void RemoteDesktopSession::notifyKeyboardKeysym(std::uint32_t keysym, bool pressed) {
    queueInput({"NotifyKeyboardKeysym", [keysym, pressed](sd_bus_message* message) {
                    check(
                        sd_bus_message_append(message, "a{sv}iu", 0,
                                              static_cast<std::int32_t>(keysym), pressed ? 1U : 0U),
                        "NotifyKeyboardKeysym");
                }});
}

void RemoteDesktopSession::whenSent(std::function<void(std::exception_ptr)> sent) {
    if (!inputInFlight_ && queued_.empty()) {
        // Posted even when there is nothing to wait for, so the callback never runs inside the
        // caller's own call.
        boost::asio::post(context_, [sent = std::move(sent)] { sent(nullptr); });
        return;
    }
    // Called when the queue is next empty, so inputs added after this call delay it too.
    waiting_.push_back(std::move(sent));
}

// Tells the waiting callbacks how the sending went: a null pointer for success, otherwise the
// reason for the end of the session.
void RemoteDesktopSession::settleSends(std::exception_ptr failure) {
    if (failure) {
        queued_.clear();  // never sent later into another session
        inputInFlight_ = false;
    }
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& sent : waiting) {
        // Posted, so a callback that queues more input does not run in the middle of sendNextInput
        // or ended. It holds no pointer to the session and needs none to run.
        boost::asio::post(context_, [sent = std::move(sent), failure] { sent(failure); });
    }
}

std::string RemoteDesktopSession::readRestoreToken() const {
    if (options_.restoreTokenFile.empty()) {
        return {};
    }
    std::ifstream file(options_.restoreTokenFile, std::ios::binary);
    std::string token;
    // Reads the first line only, without the newline that keepRestoreToken adds. A missing file or
    // a token of 4097 characters gives an empty text, and access is then asked for without a
    // token.
    if (!file || !std::getline(file, token) || token.size() > maxRestoreToken) {
        return {};
    }
    return token;
}

// Stores the token for the next session under the same length limit that reading applies. A
// failure to write is only logged, since the present grant does not depend on the file.
void RemoteDesktopSession::keepRestoreToken(const std::string& token) {
    if (options_.restoreTokenFile.empty() || token.empty() || token.size() > maxRestoreToken) {
        return;
    }
    try {
        // The folder comes first, as it may not exist before the first grant.
        makePrivateFolder(options_.restoreTokenFile.parent_path());
        writePrivateFile(options_.restoreTokenFile, token + "\n");
    } catch (const std::exception& error) {
        debugLog("Input: the RemoteDesktop grant cannot be kept for the next start (" +
                 std::string(error.what()) + ")");
    }
}

}  // namespace glideon::platform
