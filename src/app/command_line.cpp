/*
 * Turns the arguments after the program name into start options, or into an error text, and holds
 * the help text. Parsing only sets fields and acts on none of them, so the caller decides which
 * option wins when several are given.
 */
#include "app/command_line.h"

namespace glideon {

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine options;
    for (const auto& argument : arguments) {
        if (argument == "--headless") {
            options.frontEnd = FrontEnd::Headless;
        } else if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (argument == "--version") {
            options.showVersion = true;
        } else {
            // The first unknown argument ends the parse and drops the options read before it, so
            // "--help --other" gives the error and not the help.
            return {std::nullopt, "unknown option '" + argument + "'"};
        }
    }
    return {options, {}};
}

std::string usageText() {
    return "Usage: glideon [--headless] [--help] [--version]\n"
           "\n"
           "Turns a phone or tablet on the same network into a trackpad, keyboard and media\n"
           "remote for this computer. Scan the QR code, or open the printed URL, on the phone.\n"
           "\n"
           "  --headless  run without a window: print the connection URL (and a QR code when\n"
           "              the output is a terminal) and serve until Ctrl+C or SIGTERM\n"
           "  --help      show this text\n"
           "  --version   show the version\n"
           "\n"
           "The server listens on TCP port 8080 of every IPv4 interface. The debug log goes to\n"
           "standard error.\n";
}

}  // namespace glideon
