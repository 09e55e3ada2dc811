#include "app/headless_front_end.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "app/terminal_qr.h"
#include "core/connection/connection_provider.h"
#include "core/log/debug_log.h"
#include "core/platform/terminal.h"
#include "core/services/control_services.h"
#include "core/tls/server_certificates.h"

namespace glideon {

int runHeadless(std::unique_ptr<platform::InstanceClaim> claim) {
    boost::asio::io_context context;
    // Its waits belong to the context, so it goes first.
    const auto heldClaim = std::move(claim);
    startControlServices(context);
    // https and wss beside plain HTTP, with the user's local certificate authority; the
    // address followed as the system reports changes.
    ConnectionProvider provider(context, makeServerCertificates(), platform::listNetworkInterfaces,
                                {}, ConnectionProvider::kAddressCheckInterval,
                                platform::watchNetworkChanges);
    int exitCode = 0;

    // Printed again whenever the address changes (a laptop that wakes on another network).
    std::string printedUrl;
    provider.addListener([&] {
        if (provider.localIp().empty() || !provider.isRunning()) {
            return;
        }
        const std::string url = provider.getQrCodeUrl();
        if (url == printedUrl) {
            return;
        }
        printedUrl = url;
        std::cout << url << '\n';
        // The same page over https, on a line of its own, where the certificates allow it: by
        // the .local name when the certificate cannot hold the address, or, without one, the
        // line that says why there is none.
        if (provider.isSecureAvailable()) {
            const auto secure = provider.secureUrlChoice();
            std::cout << (secure.url.empty() ? secureUrlDetourLine(provider.localIp(), secure)
                                             : secure.url)
                      << '\n';
        }
        const std::string code = platform::isTerminal(stdout) ? renderTerminalQrCode(url) : "";
        if (!code.empty()) {
            std::cout << '\n'
                      << code << '\n'
                      << "Scan the code or open the URL on a phone on the same network.\n";
        }
        std::cout.flush();
    });

    const auto stop = [&] { provider.stopServer([&] { context.stop(); }); };
    boost::asio::signal_set signals(context, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& error, int) {
        if (!error) {
            stop();
        }
    });
    if (heldClaim) {
        heldClaim->listen(context.get_executor(), [&](platform::InstanceRequest request) {
            if (request == platform::InstanceRequest::quit) {
                debugLog("Another start of Glideon asked this one to end");
                stop();
            } else {
                debugLog("Another start of Glideon asked for the window; this one has none");
            }
        });
    }

    provider.startServer([&] {
        if (!provider.isRunning()) {
            std::cerr << "glideon: cannot start the server on TCP port " << provider.port()
                      << ": the port is unavailable (is another program, or another Glideon,"
                         " using it?)\n";
            exitCode = 1;
            context.stop();
        }
    });

    context.run();
    stopControlServices();
    return exitCode;
}

}  // namespace glideon
