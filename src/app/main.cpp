#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/desktop_app.h"
#include "app/headless_front_end.h"
#include "app/single_instance_start.h"
#include "core/platform/terminal.h"

int main(int argc, char** argv) {
    // The Windows desktop app has no console of its own; its command-line answers still reach
    // the console it was started from.
    glideon::platform::attachParentConsole();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = glideon::parseCommandLine(arguments);
    if (!parsed.options) {
        std::cerr << "glideon: " << parsed.error << "\n\n" << glideon::usageText();
        return 2;
    }
    if (parsed.options->showHelp) {
        std::cout << glideon::usageText();
        return 0;
    }
    if (parsed.options->showVersion) {
        std::cout << "Glideon " << GLIDEON_VERSION << '\n';
        return 0;
    }
    // One Glideon per user: a later start brings the running one's window to the front.
    auto start = glideon::startSingleInstance(parsed.options->frontEnd, std::cout, std::cerr);
    if (start.exitCode) {
        return *start.exitCode;
    }
    if (parsed.options->frontEnd == glideon::FrontEnd::Desktop) {
        const auto unavailable = glideon::desktopUnavailableReason();
        if (!unavailable) {
            return glideon::runDesktopApp(argc, argv, std::move(start.claim));
        }
        std::cerr << "glideon: " << *unavailable << "; running without a window (headless)\n";
    }
    return glideon::runHeadless(std::move(start.claim));
}
