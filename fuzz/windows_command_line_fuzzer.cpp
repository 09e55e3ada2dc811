// The Windows command line that a child process gets: our quoting against the Microsoft C
// run-time's own reading of a command line, written out here as the oracle (the rules of the
// run-time since 2008: a quoted program name without escapes; 2n backslashes before a quote
// are n backslashes and the quote opens or closes, 2n+1 are n and a literal quote; other
// backslashes are literal; "" inside a quoted argument is a literal quote).
//
// The input is the program name and the arguments, separated by 0xFF bytes (which never occur
// in UTF-8). Properties: the line is refused exactly when the program name is empty or holds a
// double quote or a NUL, or an argument holds a NUL; otherwise the run-time's reading of it
// gives back the program name and every argument, byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/windows_command_line.h"
#include "fuzz_check.h"

namespace glideon::fuzzing {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The run-time's split of a command line into argv (ends at the line's end, as at a NUL).
std::vector<std::string> runTimeArguments(std::string_view line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < line.size() ? line[k] : '\0'; };

    // The program name: up to a blank outside quotes; quotes only switch quoting on and off.
    std::string program;
    bool inQuotes = false;
    for (; at(i) != '\0' && (inQuotes || !isBlank(at(i))); ++i) {
        if (at(i) == '"') {
            inQuotes = !inQuotes;
        } else {
            program.push_back(at(i));
        }
    }
    arguments.push_back(program);

    inQuotes = false;
    for (;;) {
        while (isBlank(at(i))) {
            ++i;
        }
        if (at(i) == '\0') {
            break;
        }
        std::string argument;
        for (;;) {
            bool copy = true;
            std::size_t backslashes = 0;
            while (at(i) == '\\') {
                ++i;
                ++backslashes;
            }
            if (at(i) == '"') {
                if (backslashes % 2 == 0) {
                    if (inQuotes && at(i + 1) == '"') {
                        ++i;  // "" inside quotes: a literal quote, and quoting goes on
                    } else {
                        copy = false;
                        inQuotes = !inQuotes;
                    }
                }
                backslashes /= 2;
            }
            argument.append(backslashes, '\\');
            if (at(i) == '\0' || (!inQuotes && isBlank(at(i)))) {
                break;
            }
            if (copy) {
                argument.push_back(at(i));
            }
            ++i;
        }
        arguments.push_back(argument);
    }
    return arguments;
}

std::vector<std::string> split(std::string_view input, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = input.find(separator, start);
        parts.emplace_back(input.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool holdsNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

}  // namespace
}  // namespace glideon::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace glideon::fuzzing;
    const auto parts = split(std::string_view(reinterpret_cast<const char*>(data), size), '\xFF');
    const std::string& program = parts.front();
    const std::vector<std::string> arguments(parts.begin() + 1, parts.end());

    bool writable =
        !program.empty() && program.find('"') == std::string::npos && !holdsNul(program);
    for (const auto& argument : arguments) {
        writable = writable && !holdsNul(argument);
    }
    const auto line = glideon::platform::buildWindowsCommandLine(program, arguments);
    // Quoting at most doubles a byte and adds three per argument, so a short input always fits
    // the length limit; a long one may be refused for its length alone.
    if (size * 5 < glideon::platform::maxWindowsCommandLine) {
        require(line.has_value() == writable, "refused exactly when it cannot be written");
    } else {
        require(!line || writable, "written only when it can be");
    }
    if (line) {
        require(glideon::platform::utf16Length(*line) <= glideon::platform::maxWindowsCommandLine,
                "never longer than CreateProcessW takes");
        require(runTimeArguments(*line) == parts, "the run-time reads back every argument");
    }
    return 0;
}
