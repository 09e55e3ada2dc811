// The interface listing on the real GetAdaptersAddresses (Wine's, over the host's adapters).
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <cstdlib>
#include <sstream>

#include "core/platform/network_interfaces.h"

namespace glideon {
namespace {

TEST(WindowsNetworkInterfaces, ListsNamedAdaptersWithUsableAddressesOnly) {
    const auto interfaces = platform::listNetworkInterfaces();
    for (const auto& item : interfaces) {
        std::cout << "adapter \"" << item.name << "\":";
        for (const auto& address : item.addresses) {
            std::cout << ' ' << address.text;
        }
        std::cout << '\n';
        EXPECT_FALSE(item.name.empty());
        EXPECT_NE(item.name, "Loopback Pseudo-Interface 1");
        ASSERT_FALSE(item.addresses.empty()) << item.name;
        for (const auto& address : item.addresses) {
            const auto parsed = boost::asio::ip::make_address(address.text);
            EXPECT_EQ(parsed.is_v4(), address.isIpv4) << address.text;
            EXPECT_FALSE(parsed.is_loopback()) << address.text;
            if (parsed.is_v4()) {
                EXPECT_NE(parsed.to_v4().to_uint() >> 16, 0xA9FEU) << address.text;
            } else {
                EXPECT_FALSE(parsed.to_v6().is_link_local()) << address.text;
            }
        }
    }
}

// The test script passes the host's own IPv4 addresses (loopback and link-local left out),
// as Linux lists them: Wine's adapters are the host's, so each must be listed here too.
TEST(WindowsNetworkInterfaces, ListsEveryAddressOfTheHost) {
    const char* host = std::getenv("GLIDEON_HOST_IPV4");
    if (host == nullptr) {
        GTEST_SKIP() << "GLIDEON_HOST_IPV4 is not set (run through run-under-wine.sh)";
    }
    const auto interfaces = platform::listNetworkInterfaces();
    std::istringstream expected(host);
    for (std::string address; expected >> address;) {
        bool found = false;
        for (const auto& item : interfaces) {
            for (const auto& listed : item.addresses) {
                found = found || listed.text == address;
            }
        }
        EXPECT_TRUE(found) << address << " is missing from the listing";
    }
}

}  // namespace
}  // namespace glideon
