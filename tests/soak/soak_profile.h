#pragma once

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace glideon::soak {

using std::chrono::milliseconds;

// How hard and how long the soak runs. `short` fits a CI test; `long` is the run by hand.
struct SoakProfile {
    std::string name = "short";
    int rounds = 1;
    int streamers = 50;
    milliseconds framePeriod{20};
    int churnClients = 300;
    int churnWorkers = 4;
    int idleConnections = 1000;
    int idlePeers = 50;
    // Short: the driver closes the idle sockets and slow readers after the hold. Long: it
    // waits (at most the hold) for the server's own timeouts to close them.
    milliseconds idleHold{1000};
    int slowReaders = 16;
    milliseconds slowReaderHold{1000};
    bool waitForServerTimeouts = false;
    int oversizedRounds = 2;
    // Resident memory may end this much above the baseline: allocators keep freed memory.
    long residentToleranceKib = 8 * 1024;
};

inline SoakProfile longProfile() {
    SoakProfile profile;
    profile.name = "long";
    profile.rounds = 10;
    profile.churnClients = 1000;
    profile.idleHold = std::chrono::seconds(45);
    profile.slowReaderHold = std::chrono::seconds(45);
    profile.waitForServerTimeouts = true;
    profile.oversizedRounds = 20;
    return profile;
}

// `--glideon PATH` names the executable; `--profile short|long` picks the defaults, and
// `--rounds N`, `--streamers N`, `--churn N`, `--idle N`, `--slow-readers N`, `--oversized N`
// and `--rss-tolerance-kib N` change single figures.
struct SoakArguments {
    std::string glideon;
    SoakProfile profile;
};

inline SoakArguments parseSoakArguments(const std::vector<std::string>& arguments) {
    SoakArguments parsed;
    std::vector<std::pair<std::string, std::string>> overrides;
    for (std::size_t index = 0; index + 1 < arguments.size(); index += 2) {
        const auto& name = arguments[index];
        const auto& value = arguments[index + 1];
        if (name == "--glideon") {
            parsed.glideon = value;
        } else if (name == "--profile" && (value == "short" || value == "long")) {
            parsed.profile = value == "long" ? longProfile() : SoakProfile{};
        } else {
            overrides.emplace_back(name, value);
        }
    }
    if (arguments.size() % 2 != 0 || parsed.glideon.empty()) {
        throw std::invalid_argument(
            "usage: glideon_soak --glideon PATH [--profile short|long] "
            "[--rounds N] [--streamers N] [--churn N] [--idle N] "
            "[--slow-readers N] [--oversized N] [--rss-tolerance-kib N]");
    }
    // The options that change one figure, and where each one goes.
    using Setter = void (*)(SoakProfile&, int);
    static const std::map<std::string, Setter> figures{
        {"--rounds", [](SoakProfile& p, int n) { p.rounds = n; }},
        {"--streamers", [](SoakProfile& p, int n) { p.streamers = n; }},
        {"--churn", [](SoakProfile& p, int n) { p.churnClients = n; }},
        {"--idle", [](SoakProfile& p, int n) { p.idleConnections = n; }},
        {"--slow-readers", [](SoakProfile& p, int n) { p.slowReaders = n; }},
        {"--oversized", [](SoakProfile& p, int n) { p.oversizedRounds = n; }},
        {"--rss-tolerance-kib", [](SoakProfile& p, int n) { p.residentToleranceKib = n; }},
    };
    for (const auto& [name, value] : overrides) {
        const int number = std::stoi(value);
        if (number < 0) {
            throw std::invalid_argument(name + " must not be negative");
        }
        const auto figure = figures.find(name);
        if (figure == figures.end()) {
            throw std::invalid_argument("unknown option " + name);
        }
        figure->second(parsed.profile, number);
    }
    return parsed;
}

}  // namespace glideon::soak
