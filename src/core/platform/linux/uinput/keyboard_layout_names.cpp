/*
 * Chooses the XKB names of the keyboard layout from one source: the environment variables, else
 * /etc/default/keyboard, else empty names that leave the choice to libxkbcommon.
 * systemKeyboardLayoutNames reads the file and passes its text, with a getenv lookup, to
 * layoutNamesFrom, which chooses from these inputs alone. Values from either source must pass
 * isPlainLayoutName; a refused one becomes a problem text, which is logged at the end.
 */
#include "core/platform/linux/uinput/keyboard_layout_names.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/log/debug_log.h"

namespace glideon::platform {
namespace {

constexpr const char* keyboardFilePath = "/etc/default/keyboard";

struct Setting {
    const char* environmentName;
    const char* fileKey;  // nullptr: /etc/default/keyboard does not set it
    // A pointer to the member, so that one loop over the table can fill whichever field a setting
    // belongs to.
    std::string KeyboardLayoutNames::*field;
};

constexpr std::array<Setting, 5> settings{{
    {"XKB_DEFAULT_RULES", nullptr, &KeyboardLayoutNames::rules},
    {"XKB_DEFAULT_MODEL", "XKBMODEL", &KeyboardLayoutNames::model},
    {"XKB_DEFAULT_LAYOUT", "XKBLAYOUT", &KeyboardLayoutNames::layout},
    {"XKB_DEFAULT_VARIANT", "XKBVARIANT", &KeyboardLayoutNames::variant},
    {"XKB_DEFAULT_OPTIONS", "XKBOPTIONS", &KeyboardLayoutNames::options},
}};

std::string_view trimmed(std::string_view text) {
    // The carriage return is included for files with CRLF line ends, since getline removes only
    // the line feed.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value of a KEY="value" or KEY=value line; nothing for anything else the shell would read
// differently (expansions, escapes, other quoting, a comment after the value).
std::optional<std::string_view> plainValue(std::string_view text) {
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    // Quotes are not plain characters, so whatever this does not strip, such as 'us' in single
    // quotes, is refused below.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    if (!isPlainLayoutName(text)) {
        return std::nullopt;
    }
    return text;
}

// The XKB settings of /etc/default/keyboard, which is shell syntax: only KEY="value" lines
// are read, and nothing of it is ever run.
bool readKeyboardFile(const std::string& text, KeyboardLayoutNames& names,
                      std::vector<std::string>& problems) {
    bool found = false;
    std::istringstream lines(text);
    std::string line;
    // Counts skipped lines as well, so the number in a problem text is the line's place in the
    // file.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string_view content = trimmed(line);
        const auto equals = content.find('=');
        if (content.empty() || content.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        // Not trimmed on its own: "export XKBLAYOUT" matches no key and is passed over without a
        // problem text.
        const std::string_view key = content.substr(0, equals);
        const auto setting = std::find_if(settings.begin(), settings.end(), [key](const auto& s) {
            return s.fileKey != nullptr && key == s.fileKey;
        });
        if (setting == settings.end()) {
            continue;
        }
        const auto value = plainValue(content.substr(equals + 1));
        if (!value) {
            problems.push_back(std::string(keyboardFilePath) + " line " + std::to_string(number) +
                               ": " + std::string(key) +
                               " is not a plain KEY=\"value\" setting; ignored");
            continue;
        }
        // A later line for the same key replaces an earlier one, as it would in the shell. An
        // empty value is stored and counts as found.
        names.*(setting->field) = *value;
        found = true;
    }
    return found;
}

}  // namespace

// An empty value passes. Commas and colons are allowed for values such as "us,de" and
// "ctrl:nocaps"; spaces, quotes, "$" and backslashes are not.
bool isPlainLayoutName(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-,:+()/").find(c) != std::string_view::npos;
    });
}

LayoutNamesFound layoutNamesFrom(const EnvironmentLookup& environment,
                                 const std::optional<std::string>& keyboardFile) {
    LayoutNamesFound found;
    bool fromEnvironment = false;
    for (const Setting& setting : settings) {
        const char* value = environment(setting.environmentName);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        // Set before the value is checked, so even a refused value keeps the file from being read;
        // the names from the two sources are never mixed.
        fromEnvironment = true;
        if (isPlainLayoutName(value)) {
            found.names.*(setting.field) = value;
        } else {
            found.problems.push_back(std::string(setting.environmentName) +
                                     " is not a plain layout name; ignored");
        }
    }
    if (fromEnvironment) {
        found.names.source = "the XKB_DEFAULT_* variables";
        return found;
    }
    if (keyboardFile && readKeyboardFile(*keyboardFile, found.names, found.problems)) {
        found.names.source = keyboardFilePath;
        return found;
    }
    found.names = {};
    found.names.source = "libxkbcommon's defaults";
    return found;
}

KeyboardLayoutNames systemKeyboardLayoutNames() {
    std::optional<std::string> keyboardFile;
    if (std::ifstream file{keyboardFilePath}) {
        std::ostringstream text;
        text << file.rdbuf();
        keyboardFile = text.str();
    } else if (std::error_code error; std::filesystem::exists(keyboardFilePath, error)) {
        // Only a file that exists but does not open is worth a message; a missing one is skipped
        // silently. The error argument keeps exists from throwing.
        debugLog(std::string("Input: keyboard layout: ") + keyboardFilePath +
                 " cannot be read; ignored");
    }
    auto found = layoutNamesFrom([](const char* name) { return std::getenv(name); }, keyboardFile);
    for (const std::string& problem : found.problems) {
        debugLog("Input: keyboard layout: " + problem);
    }
    return found.names;
}

}  // namespace glideon::platform
