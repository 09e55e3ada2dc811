#include "core/platform/network_interfaces.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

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

}  // namespace
}  // namespace glideon
