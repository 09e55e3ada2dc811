#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glideon {

enum class FrontEnd { Desktop, Headless };

struct CommandLine {
    FrontEnd frontEnd = FrontEnd::Desktop;
    bool showHelp = false;
    bool showVersion = false;
};

// Parses the arguments after the program name. Returns an error text for an unknown one.
struct ParsedCommandLine {
    std::optional<CommandLine> options;
    std::string error;
};
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace glideon
