#include "core/server/connection_limits.h"

#include <gtest/gtest.h>

#include <string>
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

// At the cap of unproven sockets the oldest one that has not shown the key is closed to make
// room; sockets that showed the key, listed clients and sockets that cannot be closed stay.
TEST(ConnectionLimits, AtTheUnprovenCapTheOldestSocketWithoutTheKeyMakesRoom) {
    const auto limits = std::make_shared<ConnectionLimits>(ConnectionCaps{
        .total = 10, .perPeer = 10, .unauthenticated = 4, .unauthenticatedPerPeer = 4});
    std::vector<std::string> evicted;
    const auto admit = [&](const char* peer, std::string name) {
        auto slot = limits->admit(make_address(peer));
        if (slot) {
            slot->setEviction([&evicted, name] { evicted.push_back(name); });
        }
        return slot;
    };
    auto client = admit("192.168.1.23", "client");
    ASSERT_TRUE(client);
    client->authenticate();
    auto keyed = admit("192.168.1.23", "keyed");
    auto unclosable = limits->admit(make_address("192.168.1.24"));
    auto first = admit("192.168.1.25", "first");
    auto second = admit("192.168.1.25", "second");
    ASSERT_TRUE(keyed && unclosable && first && second);
    keyed->keyShown();

    auto newcomer = admit("192.168.1.26", "newcomer");
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(evicted, std::vector<std::string>{"first"});
    EXPECT_EQ(limits->total(), 5U);
    first.reset();  // the evicted socket's owner lets go later: nothing is given back twice
    EXPECT_EQ(limits->total(), 5U);

    auto next = admit("192.168.1.26", "next");
    ASSERT_TRUE(next);
    EXPECT_EQ(evicted, (std::vector<std::string>{"first", "second"}));
    newcomer->keyShown();
    next->keyShown();
    EXPECT_FALSE(admit("192.168.1.27", "late")) << "every unproven socket showed the key";
    EXPECT_EQ(evicted.size(), 2U);

    next.reset();  // a socket that leaves gives its place back as before
    const auto late = admit("192.168.1.27", "late");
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
