/*
 * Checks how an executable path is written into the Exec line of a Linux autostart entry, first
 * through execValue alone and then inside the full text from autostartEntry.
 */
#include "core/platform/linux/desktop_entry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace glideon::platform::linux_desktop {
namespace {

struct ExecCase {
    std::string path;
    std::string exec;
};

TEST(DesktopEntryTest, ExecValueQuotesAndEscapesByTheDesktopEntryRules) {
    // Two layers of escaping add up: quoting puts a backslash before $, and the file's string
    // rules double that backslash, so $ gets two and a literal backslash becomes four. A percent
    // sign is doubled without quotes, because it would otherwise start a field code.
    const ExecCase cases[] = {
        {"/usr/bin/glideon", "/usr/bin/glideon"},
        {"/opt/My Apps/glideon", "\"/opt/My Apps/glideon\""},
        {"/opt/50%/glideon", "/opt/50%%/glideon"},
        {"/opt/a$b/glideon", "\"/opt/a\\\\$b/glideon\""},        // file: "/opt/a\\$b/glideon"
        {"/opt/say \"hi\"/g", "\"/opt/say \\\\\"hi\\\\\"/g\""},  // file: "/opt/say \\"hi\\"/g"
        {"/opt/back\\slash/g", "\"/opt/back\\\\\\\\slash/g\""},  // file: "/opt/back\\\\slash/g"
        {"/opt/it's/g", "\"/opt/it's/g\""},
    };
    for (const auto& [path, exec] : cases) {
        EXPECT_EQ(execValue(path), exec) << path;
    }
}

// A line break would end the Exec line and let the rest of the path be read as another key.
TEST(DesktopEntryTest, PathWithLineBreakIsRefused) {
    EXPECT_THROW(execValue("/opt/a\nExec=evil"), std::invalid_argument);
    EXPECT_THROW(autostartEntry("/opt/a\rb"), std::invalid_argument);
}

TEST(DesktopEntryTest, EntryStartsTheExecutableAtLogin) {
    const std::string entry = autostartEntry("/opt/My Apps/glideon");
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    // The leading newline in the pattern ties the key to the start of a line.
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=\"/opt/My Apps/glideon\"\n"), std::string::npos);
}

}  // namespace
}  // namespace glideon::platform::linux_desktop
