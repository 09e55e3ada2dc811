// Answers GNOME's remote-desktop consent dialog in a test session, as a person at the desk
// would: with a keyboard. The keys go through mutter's own remote-desktop API
// (org.gnome.Mutter.RemoteDesktop), which asks nobody, so its keyboard and pointer are also the
// desk's devices for the whole run: headless mutter starts with a seat that has neither, and
// drops the first events of a device that appears while the seat has none.
//
// One command a line on standard input, one answer line each on standard output ("ok", or
// "error WHY"):
//   start                       a mutter session with a keyboard and a pointer
//   keysym SYM tap|press|release    an X keysym (0xffe1 for Shift)
//   motion DX DY                relative pointer motion
//   allow                       Tab to the "Allow remote interaction" switch, space to turn it on
//                               (which makes Share sensitive), Alt+S for Share
//   deny                        Escape: the dialog's close shortcut, the request's answer is 1
// The session stops when standard input ends.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr std::uint64_t callTimeout = 10'000'000;  // µs

constexpr std::uint32_t tabKey = 0xff09;
constexpr std::uint32_t spaceKey = 0x20;
constexpr std::uint32_t altKey = 0xffe9;
constexpr std::uint32_t sKey = 0x73;
constexpr std::uint32_t escapeKey = 0xff1b;

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

class Hand {
  public:
    // Empty when the bus cannot be reached.
    std::string open() {
        sd_bus* bus = nullptr;
        const int result = sd_bus_open_user(&bus);
        bus_.reset(bus);
        return result < 0 ? "cannot connect to the session bus" : "";
    }

    std::string start() {
        Message reply;
        std::string error =
            callForReply(&reply, "/org/gnome/Mutter/RemoteDesktop", service, "CreateSession", "");
        const char* path = nullptr;
        if (error.empty() && sd_bus_message_read(reply.get(), "o", &path) < 0) {
            error = "CreateSession gave no session";
        }
        if (!error.empty()) {
            return error;
        }
        session_ = path;
        return call(session_, sessionInterface, "Start", "");
    }

    void stop() {
        if (!session_.empty()) {
            call(session_, sessionInterface, "Stop", "");
        }
    }

    std::string keysym(std::uint32_t keysym, bool pressed) {
        return call(session_, sessionInterface, "NotifyKeyboardKeysym", "ub", keysym,
                    static_cast<int>(pressed));
    }

    std::string tap(std::uint32_t key) {
        const std::string error = keysym(key, true);
        return error.empty() ? keysym(key, false) : error;
    }

    std::string motion(double dx, double dy) {
        return call(session_, sessionInterface, "NotifyPointerMotionRelative", "dd", dx, dy);
    }

    // Keys one after the other; the first failure ends the sequence.
    std::string keys(const std::vector<std::pair<std::uint32_t, int>>& sequence) {
        for (const auto& [key, how] : sequence) {
            const std::string error = how == 0 ? tap(key) : keysym(key, how > 0);
            if (!error.empty()) {
                return error;
            }
        }
        return {};
    }

  private:
    template <typename... Arguments>
    std::string call(const std::string& path, const char* interface, const char* method,
                     const char* types, Arguments... arguments) {
        return callForReply(nullptr, path, interface, method, types, arguments...);
    }

    // `reply`, when given, receives the answer.
    template <typename... Arguments>
    std::string callForReply(Message* reply, const std::string& path, const char* interface,
                             const char* method, const char* types, Arguments... arguments) {
        if (path.empty()) {
            return "no session (start first)";
        }
        sd_bus_message* raw = nullptr;
        int result = sd_bus_message_new_method_call(bus_.get(), &raw, service, path.c_str(),
                                                    interface, method);
        const Message message(raw);
        if (result >= 0 && *types != '\0') {
            result = sd_bus_message_append(message.get(), types, arguments...);
        }
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* answer = nullptr;
        if (result >= 0) {
            result = sd_bus_call(bus_.get(), message.get(), callTimeout, &error, &answer);
        }
        const Message owned(answer);
        std::string text;
        if (result < 0) {
            text = std::string(method) + ": " +
                   (error.message != nullptr ? error.message : "the call failed");
        } else if (reply != nullptr) {
            reply->reset(sd_bus_message_ref(answer));
        }
        sd_bus_error_free(&error);
        return text;
    }

    std::unique_ptr<sd_bus, BusDeleter> bus_;
    std::string session_;
};

std::string run(Hand& hand, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "start") {
        return hand.start();
    }
    if (command == "keysym") {
        std::string value;
        std::string how;
        words >> value >> how;
        const auto key = static_cast<std::uint32_t>(std::stoul(value, nullptr, 0));
        if (how == "tap") {
            return hand.tap(key);
        }
        if (how == "press" || how == "release") {
            return hand.keysym(key, how == "press");
        }
        return "keysym takes tap, press or release";
    }
    if (command == "motion") {
        double dx = 0;
        double dy = 0;
        if (!(words >> dx >> dy)) {
            return "motion takes DX DY";
        }
        return hand.motion(dx, dy);
    }
    if (command == "allow") {
        return hand.keys({{tabKey, 0}, {spaceKey, 0}, {altKey, 1}, {sKey, 0}, {altKey, -1}});
    }
    if (command == "deny") {
        return hand.tap(escapeKey);
    }
    return "unknown command " + command;
}

}  // namespace

int main() {
    Hand hand;
    if (const std::string error = hand.open(); !error.empty()) {
        std::printf("error %s\n", error.c_str());
        return 1;
    }
    for (std::string line; std::getline(std::cin, line);) {
        std::string error;
        try {
            error = run(hand, line);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        std::printf("%s\n", error.empty() ? "ok" : ("error " + error).c_str());
        std::fflush(stdout);
    }
    hand.stop();
    return 0;
}
