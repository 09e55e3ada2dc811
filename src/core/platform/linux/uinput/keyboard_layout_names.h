#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glideon::platform {

// The names (rules, model, layout, variant, options) an XKB keymap is compiled from; an empty
// one takes libxkbcommon's default.
struct KeyboardLayoutNames {
    std::string rules;
    std::string model;
    std::string layout;
    std::string variant;
    std::string options;
    // Where they came from, for the log.
    std::string source;

    bool operator==(const KeyboardLayoutNames&) const = default;
};

struct LayoutNamesFound {
    KeyboardLayoutNames names;
    // One line for each setting that was ignored, with why.
    std::vector<std::string> problems;
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

// The system's configured layout. A process below the compositor cannot ask the compositor for
// the keymap it uses, so this is the layout the system was set up with: the XKB_DEFAULT_RULES,
// _MODEL, _LAYOUT, _VARIANT and _OPTIONS variables when any is set (all five from there, since a
// variant only makes sense with its own layout), else the XKB settings of /etc/default/keyboard
// (`keyboardFile`, its text; nothing when it is missing), else libxkbcommon's defaults. A value
// that is not a plain name is ignored.
LayoutNamesFound layoutNamesFrom(const EnvironmentLookup& environment,
                                 const std::optional<std::string>& keyboardFile);

// layoutNamesFrom this process's environment and /etc/default/keyboard, each problem logged.
KeyboardLayoutNames systemKeyboardLayoutNames();

// Whether `value` may be passed to libxkbcommon as a name: letters, digits and _-,:+()/ only,
// so that it can never name a file outside XKB's own folders.
bool isPlainLayoutName(std::string_view value);

}  // namespace glideon::platform
