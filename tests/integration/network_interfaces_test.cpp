#include "core/platform/network_interfaces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/network_change_watch.h"

namespace glideon {
namespace {

// This machine's real listing: loopback and link-local addresses never appear, and every
// listed interface keeps at least one address.
TEST(NetworkInterfaces, ListsOnlyUsableAddressesOfThisMachine) {
    const auto interfaces = platform::listNetworkInterfaces();
    for (const auto& item : interfaces) {
        EXPECT_FALSE(item.name.empty());
        EXPECT_FALSE(item.addresses.empty()) << item.name;
        for (const auto& address : item.addresses) {
            const auto parsed = boost::asio::ip::make_address(address.text);
            EXPECT_EQ(parsed.is_v4(), address.isIpv4) << address.text;
            EXPECT_FALSE(parsed.is_loopback()) << item.name << " " << address.text;
            EXPECT_FALSE(address.isLoopback) << address.text;
            if (parsed.is_v4()) {
                EXPECT_NE(parsed.to_v4().to_uint() >> 16, 0xA9FEU) << address.text;
            } else {
                EXPECT_FALSE(parsed.to_v6().is_link_local()) << address.text;
            }
        }
    }
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        for (std::size_t j = i + 1; j < interfaces.size(); ++j) {
            EXPECT_NE(interfaces[i].name, interfaces[j].name) << "each interface listed once";
        }
    }
}

// What a child process reports: its first line says whether it got a namespace.
struct ChildReport {
    int exitCode = -1;
    std::string text;
};

bool writeFile(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

// A network namespace of its own for this (single-threaded, freshly forked) process: as root
// directly, otherwise inside a user namespace where this user is root.
std::string enterPrivateNetworkNamespace() {
    if (unshare(CLONE_NEWNET) == 0) {
        return {};
    }
    const std::string asRoot = std::strerror(errno);
    const auto uid = getuid();
    const auto gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return "unshare(CLONE_NEWNET): " + asRoot +
               "; with a user namespace: " + std::strerror(errno);
    }
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "cannot map this user into the user namespace";
    }
    return {};
}

// Runs `work` in a forked child inside a private network namespace, so that nothing it
// creates reaches this machine's own network. The report starts with "SKIP <reason>",
// "ERROR <what>" or "OK".
ChildReport inPrivateNetworkNamespace(const std::function<std::string()>& work) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return {-1, "ERROR pipe"};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report;
        int code = 0;
        if (const auto reason = enterPrivateNetworkNamespace(); !reason.empty()) {
            report = "SKIP " + reason;
        } else {
            try {
                report = "OK\n" + work();
            } catch (const std::exception& error) {
                report = std::string("ERROR ") + error.what();
                code = 1;
            }
        }
        for (std::size_t done = 0; done < report.size();) {
            const auto wrote = write(fds[1], report.data() + done, report.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        _exit(code);  // no exit handlers of the parent's copy (sanitizer reports included)
    }
    close(fds[1]);
    ChildReport result;
    char chunk[4096];
    for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;) {
        result.text.append(chunk, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// Interfaces without hardware: "dummy" where the kernel has that driver, else an empty
// bridge, which carries addresses the same way.
void addInterface(const std::string& name) {
    if (std::system(("ip link add " + name + " type dummy >/dev/null 2>&1").c_str()) != 0) {
        run("ip link add " + name + " type bridge");
    }
}

std::string describe(const std::vector<platform::NetworkInterface>& interfaces) {
    std::ostringstream text;
    for (const auto& item : interfaces) {
        for (const auto& address : item.addresses) {
            text << item.name << (address.isIpv4 ? " v4 " : " v6 ") << address.text
                 << (address.isLoopback ? " loopback" : "") << "\n";
        }
    }
    return text.str();
}

TEST(NetworkInterfaces, ListsAPrivateNamespaceInTheSystemsOrder) {
    if (std::system("command -v ip >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the ip tool of iproute2 is not installed";
    }
    const auto report = inPrivateNetworkNamespace([] {
        run("ip link set lo up");  // 127.0.0.1 and ::1: never listed
        for (const char* name : {"eth-test0", "link-local0", "wlan-test1", "v6-only0"}) {
            addInterface(name);
            run(std::string("ip link set ") + name + " up");
        }
        run("ip addr add 192.168.77.5/24 dev eth-test0");
        run("ip addr add 10.9.8.7/8 dev eth-test0");
        run("ip addr add 2001:db8::5/64 dev eth-test0 nodad");
        run("ip addr add 169.254.3.4/16 dev link-local0");
        run("ip addr add fe80::1/64 dev link-local0 nodad");
        run("ip addr add 172.20.0.9/16 dev wlan-test1");
        run("ip addr add 2001:db8:1::7/64 dev v6-only0 nodad");
        return describe(platform::listNetworkInterfaces());
    });
    if (report.text.starts_with("SKIP ")) {
        GTEST_SKIP() << "no private network namespace here: " << report.text.substr(5);
    }
    ASSERT_EQ(report.exitCode, 0) << report.text;
    // Interfaces in the order of their creation, each one's addresses in the order they were
    // added; the interface with only link-local addresses and lo are left out.
    EXPECT_EQ(report.text,
              "OK\n"
              "eth-test0 v4 192.168.77.5\n"
              "eth-test0 v4 10.9.8.7\n"
              "eth-test0 v6 2001:db8::5\n"
              "wlan-test1 v4 172.20.0.9\n"
              "v6-only0 v6 2001:db8:1::7\n");
}

// The watch tells of an address that comes and one that goes, and of nothing while the
// network is quiet (which is what lets an idle program make no system call for it).
TEST(NetworkInterfaces, TheWatchTellsOfAddressesThatComeAndGo) {
    if (std::system("command -v ip >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the ip tool of iproute2 is not installed";
    }
    const auto report = inPrivateNetworkNamespace([] {
        // Left down: an interface that comes up gets an IPv6 link-local address a moment later.
        addInterface("eth-test0");
        boost::asio::io_context context;
        int changes = 0;
        const auto watch = platform::watchNetworkChanges(context, [&] { ++changes; });
        const auto changesAfter = [&](const std::string& command) {
            changes = 0;
            if (!command.empty()) {
                run(command);
            }
            // Generous for a change, and what "quiet" is judged over.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while ((command.empty() || changes == 0) &&
                   std::chrono::steady_clock::now() < deadline) {
                context.run_for(std::chrono::milliseconds(20));
            }
            return std::to_string(changes > 0 ? 1 : 0);
        };
        std::string text = "quiet " + changesAfter("");
        text += ", v4 added " + changesAfter("ip addr add 192.168.77.5/24 dev eth-test0");
        text += ", v6 added " + changesAfter("ip addr add 2001:db8::5/64 dev eth-test0 nodad");
        text += ", v4 removed " + changesAfter("ip addr del 192.168.77.5/24 dev eth-test0");
        return text;
    });
    if (report.text.starts_with("SKIP ")) {
        GTEST_SKIP() << "no private network namespace here: " << report.text.substr(5);
    }
    ASSERT_EQ(report.exitCode, 0) << report.text;
    EXPECT_EQ(report.text, "OK\nquiet 0, v4 added 1, v6 added 1, v4 removed 1");
}

}  // namespace
}  // namespace glideon
