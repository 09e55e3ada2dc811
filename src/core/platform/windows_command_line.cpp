#include "core/platform/windows_command_line.h"

namespace glideon::platform {

std::string quoteWindowsArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are escapes to the parser: double them, then escape
            // the quote itself.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Trailing backslashes stand before the closing quote.
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;  // a lead byte of four: a surrogate pair
        }
    }
    return units;
}

std::optional<std::string> buildWindowsCommandLine(std::string_view program,
                                                   const std::vector<std::string>& arguments) {
    if (program.empty() || program.find_first_of(std::string_view("\"\0", 2)) != program.npos) {
        return std::nullopt;
    }
    std::string line;
    if (program.find_first_of(" \t") != program.npos) {
        line.append("\"").append(program).append("\"");
    } else {
        line.append(program);
    }
    for (const auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        line.push_back(' ');
        line.append(quoteWindowsArgument(argument));
    }
    if (utf16Length(line) > maxWindowsCommandLine) {
        return std::nullopt;
    }
    return line;
}

}  // namespace glideon::platform
