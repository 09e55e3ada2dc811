#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/platform/linux/media_keys.h"
#include "core/platform/media_control.h"

// Xlib's macros (None, Bool, Status) clash with other headers: it comes last.
// clang-format off
#include <X11/XF86keysym.h>
// clang-format on

namespace glideon::platform {
namespace {

// Each media virtual-key code with its XF86 keysym.
constexpr std::array<std::pair<std::uint8_t, unsigned long>, 6> mediaKeysyms{{
    {virtualKeyNextTrack, XF86XK_AudioNext},
    {virtualKeyPreviousTrack, XF86XK_AudioPrev},
    {virtualKeyPlayPause, XF86XK_AudioPlay},
    {virtualKeyVolumeUp, XF86XK_AudioRaiseVolume},
    {virtualKeyVolumeDown, XF86XK_AudioLowerVolume},
    {virtualKeyVolumeMute, XF86XK_AudioMute},
}};

}  // namespace

std::vector<unsigned long> allMediaKeysyms() {
    std::vector<unsigned long> keysyms;
    for (const auto& entry : mediaKeysyms) {
        keysyms.push_back(entry.second);
    }
    return keysyms;
}

unsigned long requireMediaKeysym(std::uint8_t virtualKey) {
    for (const auto& [key, keysym] : mediaKeysyms) {
        if (key == virtualKey) {
            return keysym;
        }
    }
    throw std::invalid_argument("not a media key: " + std::to_string(virtualKey));
}

}  // namespace glideon::platform
