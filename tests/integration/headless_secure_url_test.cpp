// The real `glideon --headless` on a PC whose only LAN address lies outside the ranges its
// certificate authority may vouch for: run in private network and host-name namespaces, with
// that address on a veth interface. Needs root or unprivileged user namespaces; skipped
// otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/util/read_file.h"
#include "support/child_process.h"
#include "support/headless_glideon.h"
#include "support/temporary_config_home.h"

namespace glideon {
namespace {

using namespace std::chrono_literals;

// The namespaces this user may make: plain as root, inside a user namespace otherwise.
std::vector<std::string> namespaceCommand() {
    for (const auto& command : {std::vector<std::string>{"unshare", "-n", "-u"},
                                std::vector<std::string>{"unshare", "-r", "-n", "-u"}}) {
        std::string probe;
        for (const auto& part : command) {
            probe += part + " ";
        }
        if (std::system((probe + "true >/dev/null 2>&1").c_str()) == 0) {
            return command;
        }
    }
    return {};
}

struct OutsideCase {
    const char* name;
    const char* hostName;
    bool byName;  // the https line names <host name>.local; else it says why there is none
};

void PrintTo(const OutsideCase& row, std::ostream* out) {
    *out << row.name;
}

class HeadlessOutsideTheRanges : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(HeadlessOutsideTheRanges, PrintsThePlainUrlAndTheHttpsOneByNameOrWhyThereIsNone) {
    const auto& row = GetParam();
    auto command = namespaceCommand();
    if (command.empty()) {
        GTEST_SKIP() << "cannot make network namespaces here (unshare -n)";
    }
    testing::TemporaryConfigHome configHome;
    const auto log = configHome.path() / "glideon.log";
    // The host name is written to the kernel: the hostname tool refuses an unusable one.
    command.insert(command.end(),
                   {"bash", "-c",
                    "ip link set lo up && ip link add eth0 type veth peer name eth1 && "
                    "ip addr add 192.0.2.2/24 dev eth0 && ip link set eth0 up && "
                    "ip link set eth1 up && printf %s \"$1\" >/proc/sys/kernel/hostname && "
                    "exec \"$2\" --headless",
                    "bash", row.hostName, GLIDEON_BIN});
    // A folder of its own for the one-per-user claim, so that no other Glideon counts.
    const auto runtime = configHome.path() / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    testing::ChildProcess glideon(command, {"XDG_RUNTIME_DIR=" + runtime.string()}, true,
                                  log.string());

    const auto url = glideon.readLine(30s);
    ASSERT_TRUE(url.has_value()) << readWholeFile(log);
    const auto key = testing::connectionKeyOfUrl(*url);
    EXPECT_EQ(*url, "http://192.0.2.2:8080/web?key=" + key);
    const auto secure = glideon.readLine(5s);
    ASSERT_TRUE(secure.has_value()) << readWholeFile(log);
    const std::string why =
        ": the address is outside the local ranges that this PC's certificate authority may "
        "vouch for";
    const std::string localName = std::string(row.hostName) + ".local";
    if (row.byName) {
        EXPECT_EQ(*secure, "https://" + localName + ":8080/web?key=" + key);
    } else {
        EXPECT_EQ(*secure, "Secure connection (https) is not available on 192.0.2.2" + why);
    }

    glideon.signal(SIGTERM);
    EXPECT_EQ(glideon.wait(), 0);
    const auto logged = readWholeFile(log);
    EXPECT_NE(logged.find("\nLeft out of the TLS server certificate (outside the local ranges): "
                          "192.0.2.2\n"),
              std::string::npos)
        << logged;
    const std::string detour =
        row.byName
            ? "Secure connection (https) uses the name " + localName + " instead of 192.0.2.2"
            : "Secure connection (https) is not available on 192.0.2.2";
    EXPECT_NE(logged.find("\n" + detour + why + "\n"), std::string::npos) << logged;
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadlessOutsideTheRanges,
                         ::testing::Values(OutsideCase{"WithALocalName", "glideon-test", true},
                                           OutsideCase{"WithoutAUsableName", "glideon_test",
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glideon
