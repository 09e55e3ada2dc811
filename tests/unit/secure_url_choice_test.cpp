#include "core/connection/secure_url_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace glideon {
namespace {

using Detour = SecureUrlChoice::Detour;

struct ChoiceCase {
    const char* name;
    const char* host;
    std::optional<std::string> hostName;  // as the certificate carries it; nothing: unusable
    const char* url;                      // "" for none
    Detour detour;
    const char* line;  // the log and headless line, "" for none
};

void PrintTo(const ChoiceCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SecureUrlChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

// The certificate as LocalCertificates issues it on a PC with 192.168.1.23 and 192.0.2.2, the
// latter outside the authority's ranges.
CertifiedNames certified(std::optional<std::string> hostName) {
    return {{"127.0.0.1", "192.168.1.23", "::1", "fe80::1"}, std::move(hostName)};
}

TEST_P(SecureUrlChoiceTable, OffersTheHostItselfTheLocalNameOrNoneWithTheReason) {
    const auto& testCase = GetParam();
    const auto choice =
        chooseSecureUrl(testCase.host, 8080, "0a1b2c3d", certified(testCase.hostName));
    EXPECT_EQ(choice.url, testCase.url);
    EXPECT_EQ(choice.detour, testCase.detour);
    EXPECT_EQ(secureUrlDetourLine(testCase.host, choice), testCase.line);
}

constexpr const char* outsideByName =
    "Secure connection (https) uses the name studio-pc.local instead of 192.0.2.2: the address "
    "is outside the local ranges that this PC's certificate authority may vouch for";
constexpr const char* outsideNone =
    "Secure connection (https) is not available on 192.0.2.2: the address is outside the local "
    "ranges that this PC's certificate authority may vouch for";

INSTANTIATE_TEST_SUITE_P(
    Cases, SecureUrlChoiceTable,
    ::testing::Values(
        // Address inside the ranges (held) or outside, host name usable or not.
        ChoiceCase{"InsideWithName", "192.168.1.23", "studio-pc",
                   "https://192.168.1.23:8080/web?key=0a1b2c3d", Detour::none, ""},
        ChoiceCase{"InsideWithoutName", "192.168.1.23", std::nullopt,
                   "https://192.168.1.23:8080/web?key=0a1b2c3d", Detour::none, ""},
        ChoiceCase{"OutsideWithName", "192.0.2.2", "studio-pc",
                   "https://studio-pc.local:8080/web?key=0a1b2c3d", Detour::addressOutsideRanges,
                   outsideByName},
        ChoiceCase{"OutsideWithoutName", "192.0.2.2", std::nullopt, "",
                   Detour::addressOutsideRanges, outsideNone},
        // mDNS answers for one label under .local only.
        ChoiceCase{"OutsideWithADottedName", "192.0.2.2", "studio-pc.example.org", "",
                   Detour::addressOutsideRanges, outsideNone},
        // Carrier-grade NAT or a VPN address that an older authority does not cover.
        ChoiceCase{"SharedAddressNotHeld", "100.64.0.1", "studio-pc",
                   "https://studio-pc.local:8080/web?key=0a1b2c3d", Detour::addressOutsideRanges,
                   "Secure connection (https) uses the name studio-pc.local instead of "
                   "100.64.0.1: the address is outside the local ranges that this PC's "
                   "certificate authority may vouch for"},
        // IPv6 in brackets, compared as an address rather than as text.
        ChoiceCase{"HeldIpv6", "fe80:0:0::1", std::nullopt,
                   "https://[fe80:0:0::1]:8080/web?key=0a1b2c3d", Detour::none, ""},
        ChoiceCase{"Loopback", "127.0.0.1", std::nullopt, "https://127.0.0.1:8080/web?key=0a1b2c3d",
                   Detour::none, ""},
        // A phone that came by name: a name the certificate carries stays (in any case).
        ChoiceCase{"CertifiedLocalName", "Studio-PC.local", "studio-pc",
                   "https://Studio-PC.local:8080/web?key=0a1b2c3d", Detour::none, ""},
        ChoiceCase{"CertifiedHostName", "studio-pc", "studio-pc",
                   "https://studio-pc:8080/web?key=0a1b2c3d", Detour::none, ""},
        ChoiceCase{"OtherNameWithName", "glideon-pc.home.arpa", "studio-pc",
                   "https://studio-pc.local:8080/web?key=0a1b2c3d", Detour::nameNotCertified,
                   "Secure connection (https) uses the name studio-pc.local instead of "
                   "glideon-pc.home.arpa: the certificate does not carry that name"},
        ChoiceCase{"OtherNameWithoutName", "glideon-pc.home.arpa", std::nullopt, "",
                   Detour::nameNotCertified,
                   "Secure connection (https) is not available on glideon-pc.home.arpa: the "
                   "certificate does not carry that name"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glideon
