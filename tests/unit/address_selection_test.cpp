/*
 * Feeds made-up interface lists to chooseLocalIp and checks both the address it returns and the
 * exact log lines it writes. Each row of one table becomes its own test through the parameterised
 * suite, so rows share nothing and can be read alone. Together the rows pin the order of
 * decisions: names are filtered first, then the first private IPv4 address wins, then a fallback,
 * then 127.0.0.1.
 */
#include "core/connection/address_selection.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace glideon {
namespace {

using platform::InterfaceAddress;
using platform::NetworkInterface;
using Lines = std::vector<std::string>;

// The first flag marks IPv4 and the last marks loopback; the ipv6_and_loopback_only row spells out
// a loopback address by hand because neither helper makes one.
InterfaceAddress v4(std::string text) {
    return {true, std::move(text), false};
}
InterfaceAddress v6(std::string text) {
    return {false, std::move(text), false};
}

struct SelectionCase {
    // Also becomes the test's name suffix, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<NetworkInterface> interfaces;
    std::string chosen;
    // The whole expected log in order: an interface that is dropped silently, such as "lo", must
    // add no line here.
    Lines log;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SelectionCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

std::vector<SelectionCase> selectionCases() {
    return {
        {"worked_example",
         {{"vEthernet (Default Switch)", {v4("172.20.16.1")}},
          {"Ethernet 2", {v4("100.64.3.7")}},
          {"Wi-Fi", {v6("2001:db8::5"), v4("192.168.1.23")}}},
         "192.168.1.23",
         {"Skipping virtual interface: vEthernet (Default Switch)",
          "Selected real local IP: 192.168.1.23 (Interface: Wi-Fi)"}},
        {"worked_example_without_private_address",
         {{"vEthernet (Default Switch)", {v4("172.20.16.1")}},
          {"Ethernet 2", {v4("100.64.3.7")}},
          {"Wi-Fi", {v6("2001:db8::5"), v4("203.0.113.4")}}},
         "203.0.113.4",
         {"Skipping virtual interface: vEthernet (Default Switch)",
          "Fallback to real IP: 100.64.3.7 (Interface: Ethernet 2)",
          "Fallback to real IP: 203.0.113.4 (Interface: Wi-Fi)",
          "Final real local IP: 203.0.113.4"}},
        {"only_first_component_counts",
         {{"eth0", {v4("100.64.3.7")}}, {"eth1", {v4("172.32.0.1")}}},
         "172.32.0.1",
         {"Selected real local IP: 172.32.0.1 (Interface: eth1)"}},
        {"first_qualifying_interface_wins",
         {{"eth0", {v4("10.0.0.2")}}, {"eth1", {v4("192.168.0.2")}}},
         "10.0.0.2",
         {"Selected real local IP: 10.0.0.2 (Interface: eth0)"}},
        {"keyword_test_ignores_case",
         {{"my tap adapter", {v4("192.168.5.5")}},
          {"VIRTUALnet", {v4("10.1.1.1")}},
          {"wlan0", {v4("10.9.9.9")}}},
         "10.9.9.9",
         {"Skipping virtual interface: my tap adapter", "Skipping virtual interface: VIRTUALnet",
          "Selected real local IP: 10.9.9.9 (Interface: wlan0)"}},
        {"loopback_names_skipped_silently",
         {{"lo", {v4("192.168.9.9")}}, {"Loopback Pseudo-Interface 1", {v4("10.0.0.1")}}},
         "127.0.0.1",
         {"Final real local IP: 127.0.0.1"}},
        {"ipv6_and_loopback_only",
         {{"eth0", {v6("2001:db8::1"), {true, "127.0.0.2", true}}}},
         "127.0.0.1",
         {"Final real local IP: 127.0.0.1"}},
        {"fallback_takes_first_address_of_last_interface",
         {{"eth0", {v4("100.64.0.1"), v4("100.64.0.2")}},
          {"eth1", {v4("8.8.4.4")}},
          {"docker0", {v4("203.0.113.9")}}},
         "8.8.4.4",
         {"Skipping virtual interface: docker0",
          "Fallback to real IP: 100.64.0.1 (Interface: eth0)",
          "Fallback to real IP: 8.8.4.4 (Interface: eth1)", "Final real local IP: 8.8.4.4"}},
        {"no_interfaces", {}, "127.0.0.1", {"Final real local IP: 127.0.0.1"}},
    };
}

class AddressSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(AddressSelection, ChoosesAndLogs) {
    // Has to exist before chooseLocalIp is called, since the next check compares everything logged
    // during that call.
    testing::LogCapture log;
    EXPECT_EQ(chooseLocalIp(GetParam().interfaces), GetParam().chosen);
    EXPECT_EQ(log.lines(), GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, AddressSelection, ::testing::ValuesIn(selectionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glideon
