// A stand-in for xdg-desktop-portal's RemoteDesktop interface on a private session bus, for
// tests: it owns org.freedesktop.portal.Desktop, prints every call it gets as one line on
// standard output ("ready" first, once the name is owned), and is steered by lines on standard
// input:
//   start grant | start refuse | start hold   how the next Start is answered (grant by default)
//   answer <code>                            answers a held Start (0 granted, 1 cancelled)
//   close                                     the desktop closes the session (Closed signal)
//
//   stand_in_portal [--version N] [--without-remote-desktop] [--answer-late]
//
// --answer-late holds each answer to an input call for a few milliseconds, as a busy desktop
// does; an input call that comes while another is unanswered prints "overlap <method>": the
// real portal handles each call on a thread of its own, so overlapping calls may reach the
// desktop out of order.
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace {

// One thread does everything: the loop in main handles bus calls, sends the late replies that have
// come due, and turns complete lines of standard input into commands. Handlers and commands share
// the one global state object, so it needs no lock. A client goes through CreateSession,
// SelectDevices and Start; each returns a request path and has its outcome sent as a Response
// signal on that path. Input calls are accepted only between a granted Start and the end of that
// session, and there is one session at a time.
constexpr const char* portalObject = "/org/freedesktop/portal/desktop";
constexpr const char* remoteDesktop = "org.freedesktop.portal.RemoteDesktop";
// The same delay for every call keeps the queue of unanswered calls sorted by due time, so only
// its front has to be checked.
constexpr auto lateAnswer = std::chrono::milliseconds(5);

struct Portal {
    sd_bus* bus = nullptr;
    std::uint32_t version = 1;
    // Only "hold" and "refuse" are tested for; any other text grants.
    std::string startAnswer = "grant";
    std::uint32_t restoreTokens = 0;
    std::string session;  // the open session's path, empty when none
    bool started = false;
    // Owns the session object's registration: releasing the slot takes the object off the bus.
    sd_bus_slot* sessionObject = nullptr;
    // A Start held for an `answer` line: its request path.
    std::optional<std::string> heldStart;
    bool answerLate = false;
    // Input calls not answered yet, with when they will be.
    std::deque<std::pair<sd_bus_message*, std::chrono::steady_clock::time_point>> unanswered;
};

Portal portal;

// Standard output into a pipe is buffered in blocks, so without the flush a test waiting for a
// line could wait forever.
void print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// %g drops trailing zeros and keeps six significant digits: 5.0 becomes "5" and -2.50 becomes
// "-2.5".
std::string formatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The options of a call (a{sv}): strings, object paths, unsigned integers and booleans.
std::map<std::string, std::string> readOptions(sd_bus_message* message) {
    std::map<std::string, std::string> options;
    // Reading moves a cursor through the message, so callers read the arguments before the
    // dictionary first and those behind it afterwards. A message without a dictionary here gives
    // an empty map.
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) {
        return options;
    }
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        const char* contents = nullptr;
        char type = 0;
        sd_bus_message_read(message, "s", &key);
        sd_bus_message_peek_type(message, &type, &contents);
        // For a variant the peek reports the signature of what is inside: one holding an unsigned
        // integer gives "u".
        const std::string signature = contents != nullptr ? contents : "";
        if (signature == "s" || signature == "o") {
            const char* text = nullptr;
            sd_bus_message_read(message, "v", contents, &text);
            options[key] = text;
        } else if (signature == "u") {
            std::uint32_t number = 0;
            sd_bus_message_read(message, "v", "u", &number);
            options[key] = std::to_string(number);
        } else if (signature == "b") {
            // sd-bus stores a boolean through an int pointer; a C++ bool would be too small for
            // it.
            int flag = 0;
            sd_bus_message_read(message, "v", "b", &flag);
            options[key] = flag != 0 ? "true" : "false";
        } else {
            // A value of another type still has to be passed over: sd-bus does not leave a
            // container that has unread contents, and the entries after it would be lost.
            sd_bus_message_skip(message, "v");
        }
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    return options;
}

// Turns a unique bus name into a part of an object path, where colons and dots are not allowed:
// ":1.42" becomes "1_42".
std::string senderPart(sd_bus_message* message) {
    std::string sender = sd_bus_message_get_sender(message);
    if (!sender.empty() && sender[0] == ':') {
        sender.erase(0, 1);
    }
    for (char& character : sender) {
        if (character == '.') {
            character = '_';
        }
    }
    return sender;
}

// Replies with the request's path, then answers on it as the portal does.
int replyWithRequest(sd_bus_message* message, const std::map<std::string, std::string>& options,
                     std::string& path) {
    // The caller chooses the last part of the path, so it can listen there before it makes the
    // call. Sender ":1.42" with handle_token "abc" gives the portal's path followed by
    // "/request/1_42/abc".
    const auto token = options.find("handle_token");
    path = std::string(portalObject) + "/request/" + senderPart(message) + "/" +
           (token != options.end() ? token->second : "t");
    // Handlers call this before respond, so the client gets the path before the signal sent on it.
    return sd_bus_reply_method_return(message, "o", path.c_str());
}

void respond(const std::string& requestPath, std::uint32_t code,
             const std::map<std::string, std::string>& strings,
             const std::map<std::string, std::uint32_t>& numbers) {
    sd_bus_message* signal = nullptr;
    sd_bus_message_new_signal(portal.bus, &signal, requestPath.c_str(),
                              "org.freedesktop.portal.Request", "Response");
    sd_bus_message_append(signal, "u", code);
    // The dictionary is opened even when both maps are empty, because an empty a{sv} is still part
    // of the signal's signature.
    sd_bus_message_open_container(signal, 'a', "{sv}");
    for (const auto& [key, value] : strings) {
        sd_bus_message_append(signal, "{sv}", key.c_str(), "s", value.c_str());
    }
    for (const auto& [key, value] : numbers) {
        sd_bus_message_append(signal, "{sv}", key.c_str(), "u", value);
    }
    sd_bus_message_close_container(signal);
    // Sending takes its own reference to the message; the one made above is still released here.
    sd_bus_send(portal.bus, signal, nullptr);
    sd_bus_message_unref(signal);
}

// Also works with no session open, as releasing a null slot does nothing and gives null back. A
// Closed signal has to be sent before this, since the path is empty afterwards.
void closeSessionObject() {
    portal.sessionObject = sd_bus_slot_unref(portal.sessionObject);
    portal.session.clear();
    portal.started = false;
}

// The client ended the session itself, so it gets a plain reply and no Closed signal.
int sessionClose(sd_bus_message* message, void*, sd_bus_error*) {
    print("Close");
    closeSessionObject();
    return sd_bus_reply_method_return(message, "");
}

// sd-bus keeps a pointer to the table, not a copy, so the table must outlive each object
// registered with it.
const sd_bus_vtable sessionTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Close", "", "", sessionClose, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Closed", "a{sv}", 0),
    SD_BUS_VTABLE_END,
};

int createSession(sd_bus_message* message, void*, sd_bus_error*) {
    const auto options = readOptions(message);
    print("CreateSession");
    // A new session replaces the open one. The old slot must be released before its pointer is
    // overwritten below, or the old object would stay on the bus.
    closeSessionObject();
    const auto token = options.find("session_handle_token");
    portal.session = std::string(portalObject) + "/session/" + senderPart(message) + "/" +
                     (token != options.end() ? token->second : "s");
    // The object is registered before the client is told its path, so a Close sent at once finds
    // it.
    sd_bus_add_object_vtable(portal.bus, &portal.sessionObject, portal.session.c_str(),
                             "org.freedesktop.portal.Session", sessionTable, nullptr);
    std::string request;
    const int result = replyWithRequest(message, options, request);
    respond(request, 0, {{"session_handle", portal.session}}, {});
    return result;
}

int selectDevices(sd_bus_message* message, void*, sd_bus_error*) {
    const char* session = nullptr;
    sd_bus_message_read(message, "o", &session);
    const auto options = readOptions(message);
    std::string line = "SelectDevices";
    // Prints just these options, in this order, and leaves out absent ones, as in "SelectDevices
    // types=3 persist_mode=2".
    for (const char* key : {"types", "persist_mode", "restore_token"}) {
        if (const auto found = options.find(key); found != options.end()) {
            line += std::string(" ") + key + "=" + found->second;
        }
    }
    print(line);
    std::string request;
    const int result = replyWithRequest(message, options, request);
    // A wrong session path does not fail the call itself; the client learns of it from code 2 in
    // the Response.
    respond(request, session == portal.session ? 0 : 2, {}, {});
    return result;
}

void answerStart(const std::string& request, std::uint32_t code) {
    if (code != 0) {
        // GNOME closes a refused session, at times before it answers.
        if (!portal.session.empty()) {
            sd_bus_emit_signal(portal.bus, portal.session.c_str(), "org.freedesktop.portal.Session",
                               "Closed", "a{sv}", 0);
            closeSessionObject();
        }
        respond(request, code, {}, {});
        return;
    }
    // From here on notify accepts input, until closeSessionObject resets the flag.
    portal.started = true;
    std::map<std::string, std::string> strings;
    if (portal.version >= 2) {
        // Counted up before use, so the first grant gives "token-1" and the next "token-2".
        strings["restore_token"] = "token-" + std::to_string(++portal.restoreTokens);
    }
    // The devices are a fixed 3, not worked out from the types SelectDevices was given.
    respond(request, 0, strings, {{"devices", 3}});
}

int start(sd_bus_message* message, void*, sd_bus_error*) {
    const char* session = nullptr;
    const char* parent = nullptr;
    sd_bus_message_read(message, "os", &session, &parent);
    const auto options = readOptions(message);
    print("Start");
    std::string request;
    const int result = replyWithRequest(message, options, request);
    // The method call has been answered by now in each case; holding delays only the Response
    // signal.
    if (portal.startAnswer == "hold") {
        portal.heldStart = request;
    } else {
        answerStart(request, portal.startAnswer == "refuse" ? 1 : 0);
    }
    return result;
}

// The input calls: one line each, refused on a session that has not started.
int notify(sd_bus_message* message, void*, sd_bus_error* error) {
    const std::string member = sd_bus_message_get_member(message);
    const char* session = nullptr;
    sd_bus_message_read(message, "o", &session);
    const auto options = readOptions(message);
    std::string line = member;
    // One handler serves six methods, so the member name decides which argument types are read.
    // The button and both keyboard calls take the last branch.
    if (member == "NotifyPointerMotion" || member == "NotifyPointerAxis") {
        double dx = 0;
        double dy = 0;
        sd_bus_message_read(message, "dd", &dx, &dy);
        line += " " + formatNumber(dx) + " " + formatNumber(dy);
        if (options.count("finish") != 0 && options.at("finish") == "true") {
            line += " finish";
        }
    } else if (member == "NotifyPointerAxisDiscrete") {
        std::uint32_t axis = 0;
        std::int32_t steps = 0;
        sd_bus_message_read(message, "ui", &axis, &steps);
        line += " " + std::to_string(axis) + " " + std::to_string(steps);
    } else {
        std::int32_t code = 0;
        std::uint32_t state = 0;
        sd_bus_message_read(message, "iu", &code, &state);
        line += " " + std::to_string(code) + " " + std::to_string(state);
    }
    // Checked before this call joins the queue, so it does not count itself. The overlap line
    // comes before the call's own line, and also for a call that is then refused.
    if (!portal.unanswered.empty()) {
        print("overlap " + member);
    }
    if (!portal.started || session != portal.session) {
        print(line + " refused");
        // Returns a negative code, which makes sd-bus send the error as the reply, at once even
        // with --answer-late.
        return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Session is not started");
    }
    print(line);
    if (portal.answerLate) {
        // The extra reference keeps the message alive after the handler returns; answerDueCalls
        // releases it once it has replied.
        portal.unanswered.emplace_back(sd_bus_message_ref(message),
                                       std::chrono::steady_clock::now() + lateAnswer);
        // Tells sd-bus that the call is taken care of; with 0 it would answer the call with an
        // error itself.
        return 1;
    }
    return sd_bus_reply_method_return(message, "");
}

// Answers the input calls whose time has come; the milliseconds until the next one is due.
int answerDueCalls() {
    const auto now = std::chrono::steady_clock::now();
    while (!portal.unanswered.empty() && portal.unanswered.front().second <= now) {
        sd_bus_message* call = portal.unanswered.front().first;
        portal.unanswered.pop_front();
        sd_bus_reply_method_return(call, "");
        sd_bus_message_unref(call);
    }
    if (portal.unanswered.empty()) {
        // Nothing is due, and poll still wakes early for the bus or standard input.
        return 1000;
    }
    // The cast rounds down, hence the added 1: with 0.3 ms left it gives 0, and poll would return
    // at once over and over until the call is due. 4.3 ms becomes 5.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                portal.unanswered.front().second - now)
                                .count()) +
           1;
}

int getVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
               sd_bus_error*) {
    return sd_bus_message_append(reply, "u", portal.version);
}

int getDeviceTypes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                   sd_bus_error*) {
    return sd_bus_message_append(reply, "u", 7U);
}

// sd-bus checks a call against these signatures before it runs the handler, so a signature and the
// handler's reads have to change together.
const sd_bus_vtable remoteDesktopTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("version", "u", getVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AvailableDeviceTypes", "u", getDeviceTypes, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("CreateSession", "a{sv}", "o", createSession, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SelectDevices", "oa{sv}", "o", selectDevices, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Start", "osa{sv}", "o", start, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("NotifyPointerMotion", "oa{sv}dd", "", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("NotifyPointerButton", "oa{sv}iu", "", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("NotifyPointerAxis", "oa{sv}dd", "", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("NotifyPointerAxisDiscrete", "oa{sv}ui", "", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("NotifyKeyboardKeycode", "oa{sv}iu", "", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("NotifyKeyboardKeysym", "oa{sv}iu", "", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// What a portal without RemoteDesktop still has (wlroots desktops have such portals).
int getSettingsVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                       sd_bus_error*) {
    return sd_bus_message_append(reply, "u", 1U);
}

const sd_bus_vtable settingsTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("version", "u", getSettingsVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

void command(const std::string& line) {
    if (line.rfind("start ", 0) == 0) {
        portal.startAnswer = line.substr(6);
    } else if (line.rfind("answer ", 0) == 0 && portal.heldStart) {
        answerStart(*portal.heldStart, static_cast<std::uint32_t>(std::stoul(line.substr(7))));
        // Cleared only after the answer, because answerStart works on a reference to this very
        // string.
        portal.heldStart.reset();
        // Later Starts are granted at once until another "start" line says otherwise.
        portal.startAnswer = "grant";
    } else if (line == "close" && !portal.session.empty()) {
        sd_bus_emit_signal(portal.bus, portal.session.c_str(), "org.freedesktop.portal.Session",
                           "Closed", "a{sv}", 0);
        closeSessionObject();
    }
    // Printed for each line, also one that changed nothing, such as "close" without a session, so
    // a test can wait until its command has been handled.
    print("done " + line);
}

}  // namespace

int main(int argc, char** argv) {
    bool withRemoteDesktop = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--version" && i + 1 < argc) {
            portal.version = static_cast<std::uint32_t>(std::stoul(argv[++i]));
        } else if (argument == "--without-remote-desktop") {
            withRemoteDesktop = false;
        } else if (argument == "--answer-late") {
            portal.answerLate = true;
        }
    }
    if (sd_bus_open_user(&portal.bus) < 0) {
        std::fprintf(stderr, "stand_in_portal: no session bus\n");
        return 1;
    }
    // Registered before the name is requested, so a client that sees the name appear finds the
    // object in place.
    sd_bus_add_object_vtable(portal.bus, nullptr, portalObject,
                             withRemoteDesktop ? remoteDesktop : "org.freedesktop.portal.Settings",
                             withRemoteDesktop ? remoteDesktopTable : settingsTable, nullptr);
    // Without flags the request fails when another process owns the name, rather than queueing for
    // it.
    if (sd_bus_request_name(portal.bus, "org.freedesktop.portal.Desktop", 0) < 0) {
        std::fprintf(stderr, "stand_in_portal: cannot own the portal's name\n");
        return 1;
    }
    print("ready");
    std::string input;
    while (true) {
        // Runs until nothing is left: sd-bus may already hold messages it has read from the
        // socket, and poll would not report those.
        while (sd_bus_process(portal.bus, nullptr) > 0) {
        }
        // Comes after the bus calls, so a call just queued counts towards the wait.
        const int wait = answerDueCalls();
        // Pushes out replies and signals still buffered before the loop goes to sleep.
        sd_bus_flush(portal.bus);
        pollfd fds[2] = {
            {sd_bus_get_fd(portal.bus), static_cast<short>(sd_bus_get_events(portal.bus)), 0},
            {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, wait) < 0) {
            return 1;
        }
        // A closed pipe may report only the hang-up; read then returns 0 and the program ends.
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            char chunk[256];
            const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                return 0;  // the test has gone
            }
            // One read may bring half a line or several, so an unfinished rest stays here: "start
            // ho" waits for "ld" and its newline.
            input.append(chunk, static_cast<std::size_t>(got));
            for (auto end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
                command(input.substr(0, end));
                input.erase(0, end + 1);
            }
        }
    }
}
