/*
 * Checks where the five XKB names come from: the environment, else the text of the keyboard file,
 * else the library defaults. Environment and file are both passed in as data, so the host's own
 * settings play no part. Each case compares the names together with their source, and the list of
 * problems reported for values that were refused.
 */
#include "core/platform/linux/uinput/keyboard_layout_names.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace glideon::platform {

// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup in
// the namespace of KeyboardLayoutNames.
void PrintTo(const KeyboardLayoutNames& names, std::ostream* out) {
    *out << "{rules \"" << names.rules << "\", model \"" << names.model << "\", layout \""
         << names.layout << "\", variant \"" << names.variant << "\", options \"" << names.options
         << "\", from " << names.source << "}";
}

namespace {

// Takes rules last, with a default, since few cases set it; the struct itself has it first, so the
// order changes in the return.
KeyboardLayoutNames names(std::string model, std::string layout, std::string variant,
                          std::string options, std::string source, std::string rules = "") {
    return {std::move(rules),   std::move(model),   std::move(layout),
            std::move(variant), std::move(options), std::move(source)};
}

TEST(KeyboardLayoutNames, ComeFromTheEnvironmentElseTheKeyboardFileElseTheDefaults) {
    const std::string file = "XKBLAYOUT=\"fr\"\n";
    const std::string fromEnvironment = "the XKB_DEFAULT_* variables";
    const std::string fromFile = "/etc/default/keyboard";
    const std::string defaults = "libxkbcommon's defaults";
    struct Case {
        std::string name;
        std::map<std::string, std::string> environment;
        // Holds the file's text; no value stands for a file that is absent, and this gives the
        // same defaults as a file without XKB settings.
        std::optional<std::string> file;
        KeyboardLayoutNames expected;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases{
        {"Debian's file, other settings beside the XKB ones",
         {},
         "# KEYBOARD CONFIGURATION FILE\n\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"de\"\n"
         "XKBVARIANT=\"nodeadkeys\"\nXKBOPTIONS=\"\"\n\nBACKSPACE=\"guess\"\n",
         names("pc105", "de", "nodeadkeys", "", fromFile),
         {}},
        {"unquoted values, indentation, Windows line ends",
         {},
         "  XKBLAYOUT=us,ru\r\n\tXKBOPTIONS=grp:alt_shift_toggle,ctrl:nocaps\r\n",
         names("", "us,ru", "", "grp:alt_shift_toggle,ctrl:nocaps", fromFile),
         {}},
        {"any XKB_DEFAULT_* variable takes all five from the environment",
         {{"XKB_DEFAULT_LAYOUT", "de"}, {"XKB_DEFAULT_RULES", "evdev"}},
         "XKBLAYOUT=\"fr\"\nXKBVARIANT=\"azerty\"\n",
         names("", "de", "", "", fromEnvironment, "evdev"),
         {}},
        {"an empty variable counts as unset",
         {{"XKB_DEFAULT_LAYOUT", ""}},
         file,
         names("", "fr", "", "", fromFile),
         {}},
        {"what the shell would expand or run is never taken",
         {},
         "XKBLAYOUT=\"$(touch /tmp/x)\"\nXKBVARIANT=`id`\nXKBMODEL='pc105'\n"
         "XKBOPTIONS=\"ctrl:nocaps\" # comment\nXKBLAYOUT=\"de\"\n",
         names("", "de", "", "", fromFile),
         {"/etc/default/keyboard line 1: XKBLAYOUT is not a plain KEY=\"value\" setting; ignored",
          "/etc/default/keyboard line 2: XKBVARIANT is not a plain KEY=\"value\" setting; ignored",
          "/etc/default/keyboard line 3: XKBMODEL is not a plain KEY=\"value\" setting; ignored",
          "/etc/default/keyboard line 4: XKBOPTIONS is not a plain KEY=\"value\" setting; "
          "ignored"}},
        {"no name reaches outside XKB's folders",
         {{"XKB_DEFAULT_LAYOUT", "../../../../etc/passwd"}, {"XKB_DEFAULT_VARIANT", "basic"}},
         std::nullopt,
         names("", "", "basic", "", fromEnvironment),
         {"XKB_DEFAULT_LAYOUT is not a plain layout name; ignored"}},
        {"no file", {}, std::nullopt, names("", "", "", "", defaults), {}},
        {"a file without XKB settings",
         {},
         "BACKSPACE=\"guess\"\nXKBLAYOUT\n",
         names("", "", "", "", defaults),
         {}},
    };
    for (const auto& testCase : cases) {
        // Stands in for getenv: null for a missing name, otherwise a pointer into the case's own
        // map, which stays valid for the whole call.
        const auto found = layoutNamesFrom(
            [&testCase](const char* name) -> const char* {
                const auto value = testCase.environment.find(name);
                return value == testCase.environment.end() ? nullptr : value->second.c_str();
            },
            testCase.file);
        EXPECT_EQ(found.names, testCase.expected) << testCase.name;
        // Compared even when empty, so a harmless line such as BACKSPACE or a bare XKBLAYOUT must
        // not be reported.
        EXPECT_EQ(found.problems, testCase.problems) << testCase.name;
    }
}

}  // namespace
}  // namespace glideon::platform
