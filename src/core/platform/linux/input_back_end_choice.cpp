/*
 * Picks one input back end and writes the log line that explains the pick. A forced name narrows
 * the choice to one candidate; otherwise the session type decides which candidates are tried and
 * in what order. The probes run one by one until one reports itself available, so later ones are
 * not called. When all fail, their reasons are joined into the line.
 */
#include "core/platform/linux/input_back_end_choice.h"

#include <array>
#include <string_view>
#include <vector>

namespace glideon::platform {
namespace {

struct Candidate {
    InputBackEnd backEnd;
    std::string_view forcedName;
    std::string_view shownName;
    const std::function<BackEndProbe()> InputProbes::*probe;
};

// The order matters: chooseInputBackEnd picks the entries by index, 0 for X11, 1 for the portal
// and 2 for uinput.
constexpr std::array<Candidate, 3> candidates{{
    {InputBackEnd::x11, "x11", "X11 (XTest)", &InputProbes::x11},
    {InputBackEnd::portal, "portal", "RemoteDesktop portal", &InputProbes::portal},
    {InputBackEnd::uinput, "uinput", "uinput", &InputProbes::uinput},
}};

std::string takenLine(const Candidate& candidate, const BackEndProbe& probe) {
    std::string line = "Input: " + std::string(candidate.shownName);
    if (candidate.backEnd == InputBackEnd::x11) {
        line += " on " + probe.detail;
    }
    return line;
}

// The first available of `order`, or none with every reason.
InputChoice firstAvailable(const InputProbes& probes, const std::vector<const Candidate*>& order,
                           const std::string& context) {
    std::string reasons;
    for (const Candidate* candidate : order) {
        const BackEndProbe found = (probes.*(candidate->probe))();
        if (found.available) {
            return {candidate->backEnd, takenLine(*candidate, found)};
        }
        reasons +=
            (reasons.empty() ? "" : "; ") + std::string(candidate->shownName) + ": " + found.detail;
    }
    // `context` brings its own "; ", so a forced x11 that fails reads "Input: none available
    // (GLIDEON_INPUT=x11; X11 (XTest): reason)".
    return {InputBackEnd::none, "Input: none available (" + context + reasons + ")"};
}

}  // namespace

InputChoice chooseInputBackEnd(const InputProbes& probes) {
    if (!probes.forced.empty()) {
        for (const Candidate& candidate : candidates) {
            if (probes.forced == candidate.forcedName) {
                // A forced back end is tried alone, whatever the session type, and nothing else
                // replaces it when its probe fails.
                return firstAvailable(probes, {&candidate},
                                      "GLIDEON_INPUT=" + probes.forced + "; ");
            }
        }
        return {InputBackEnd::none,
                "Input: none (GLIDEON_INPUT=" + probes.forced + " is not x11, portal or uinput)"};
    }
    if (probes.wayland) {
        return firstAvailable(probes, {&candidates[1], &candidates[2]},
                              "Wayland session, where X11 (XTest) reaches only XWayland windows; ");
    }
    return firstAvailable(probes, {&candidates[0], &candidates[1], &candidates[2]}, "");
}

bool isWaylandSession(const char* sessionType, const char* waylandDisplay) {
    // A session type that is set decides alone: "x11" gives false even with WAYLAND_DISPLAY set.
    // That variable counts only when the type is null or empty.
    if (sessionType != nullptr && *sessionType != '\0') {
        return std::string_view(sessionType) == "wayland";
    }
    return waylandDisplay != nullptr && *waylandDisplay != '\0';
}

}  // namespace glideon::platform
