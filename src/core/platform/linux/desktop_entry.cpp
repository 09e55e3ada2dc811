#include "core/platform/linux/desktop_entry.h"

#include <stdexcept>
#include <string_view>

namespace glideon::platform::linux_desktop {
namespace {

// Characters that force an argument into double quotes.
constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
// Characters that need a backslash inside double quotes.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

}  // namespace

std::string execValue(const std::string& executable) {
    for (const char c : executable) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            throw std::invalid_argument("the executable path holds a control character");
        }
    }
    std::string argument;
    if (executable.find_first_of(kReserved) == std::string::npos) {
        argument = executable;
    } else {
        argument.push_back('"');
        for (const char c : executable) {
            if (kEscapedInQuotes.find(c) != std::string_view::npos) {
                argument.push_back('\\');
            }
            argument.push_back(c);
        }
        argument.push_back('"');
    }
    // "%" starts a field code; then the value itself is a string, whose backslashes are
    // escaped once more.
    std::string value;
    for (const char c : argument) {
        if (c == '%') {
            value += "%%";
        } else if (c == '\\') {
            value += "\\\\";
        } else {
            value.push_back(c);
        }
    }
    return value;
}

std::string autostartEntry(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Glideon\n"
           "Comment=Phone remote control for this computer\n"
           "Exec=" +
           execValue(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace glideon::platform::linux_desktop
