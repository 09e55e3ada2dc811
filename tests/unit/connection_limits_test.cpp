#include "core/server/connection_limits.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/server/listener.h"

namespace glideon {
namespace {

using boost::asio::ip::make_address;

TEST(ConnectionLimits, CapsUnauthenticatedSocketsFirstAndGivesPlacesBack) {
    const auto limits = std::make_shared<ConnectionLimits>(ConnectionCaps{
        .total = 6, .perPeer = 4, .unauthenticated = 3, .unauthenticatedPerPeer = 2});
    const auto phone = make_address("192.168.1.23");
    const auto other = make_address("192.168.1.24");
    const auto third = make_address("192.168.1.25");
    std::vector<ConnectionSlot> open;

    // Clients that proved the key leave the unauthenticated share of their peer.
    for (int i = 0; i < 3; ++i) {
        auto slot = limits->admit(phone);
        ASSERT_TRUE(slot) << i;
        slot->authenticate();
        open.push_back(std::move(*slot));
    }
    auto session = limits->admit(phone);
    ASSERT_TRUE(session);
    EXPECT_FALSE(limits->admit(phone)) << "four sockets per peer";

    auto first = limits->admit(other);
    auto second = limits->admit(other);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(limits->admit(other)) << "two unauthenticated per peer";
    EXPECT_FALSE(limits->admit(third)) << "six sockets overall";
    EXPECT_EQ(limits->total(), 6U);

    open.pop_back();  // a client ends
    EXPECT_FALSE(limits->admit(third)) << "still three unauthenticated overall";
    session.reset();
    auto late = limits->admit(third);
    EXPECT_TRUE(late);
    EXPECT_EQ(limits->total(), 5U);
}

TEST(ListenerErrors, OnlyRunningOutOfResourcesPausesAccepting) {
    const struct {
        int code;
        bool pauses;
    } cases[] = {
        {EMFILE, true},        {ENFILE, true},        {ENOBUFS, true}, {ENOMEM, true},
        {ECONNABORTED, false}, {ECONNRESET, false},   {EPROTO, false}, {EPERM, false},
        {ETIMEDOUT, false},    {EHOSTUNREACH, false},
    };
    for (const auto& testCase : cases) {
        const boost::system::error_code error(testCase.code, boost::system::system_category());
        EXPECT_EQ(isResourceExhaustion(error), testCase.pauses) << error.message();
    }
}

}  // namespace
}  // namespace glideon
