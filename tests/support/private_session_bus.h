/*
 * Starts a dbus-daemon on a socket in a fresh folder and hands out the address it prints. The
 * constructor writes the configuration, launches the daemon through ChildProcess and returns only
 * once the address has been read, so clients can use address() straight away. The environment is
 * left alone: a test passes the address on itself.
 */
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/child_process.h"

namespace glideon::testing {

// A private D-Bus session bus: dbus-daemon with a configuration of its own in a temporary
// folder, listening there. Nothing of this machine's own buses is reached.
class PrivateSessionBus {
  public:
    PrivateSessionBus() {
        char pattern[] = "/tmp/glideon-bus-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder_ = pattern;
        const auto configuration = folder_ / "session.conf";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the daemon reads it.
        std::ofstream(configuration)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path="
            << (folder_ / "bus").string()
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
        // --nofork keeps the daemon the direct child that ChildProcess kills; --print-address=1
        // sends the address to descriptor 1, the captured pipe.
        daemon_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + configuration.string(),
                                     "--nofork", "--print-address=1"});
        const auto address = daemon_->readLine(std::chrono::seconds(10));
        if (!address) {
            throw std::runtime_error("dbus-daemon printed no address");
        }
        address_ = *address;
    }

    ~PrivateSessionBus() {
        // Kills and reaps the daemon first, since its socket and configuration lie in the folder
        // removed next.
        daemon_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // What DBUS_SESSION_BUS_ADDRESS is set to for its clients.
    const std::string& address() const { return address_; }

  private:
    std::filesystem::path folder_;
    // If the constructor throws after the start, this member's destructor still ends the daemon.
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace glideon::testing
