/*
 * Chooses the host that an https page URL may carry by checking the requested one against the
 * names in the server certificate. The requested host wins if it is held; otherwise a single-label
 * host name under .local replaces it, and `detour` keeps the reason. The log line is built from
 * that result, with an empty `url` read as https being unavailable. No state is kept between
 * calls.
 */
#include "core/connection/secure_url_choice.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

#include "core/util/ascii.h"

namespace glideon {
namespace {

std::string pageUrl(std::string_view host, bool isV6, std::uint16_t port, std::string_view key) {
    // Without brackets the colons of an IPv6 address would run into the port: fe80::1 with port
    // 8080 becomes [fe80::1]:8080.
    const std::string authority = isV6 ? "[" + std::string(host) + "]" : std::string(host);
    return "https://" + authority + ":" + std::to_string(port) + "/web?key=" + std::string(key);
}

}  // namespace

SecureUrlChoice chooseSecureUrl(std::string_view host, std::uint16_t port, std::string_view key,
                                const CertifiedNames& names) {
    SecureUrlChoice choice;
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(host, error);
    if (!error) {
        // Compared as addresses: one text form may differ from the certificate's.
        const bool held =
            std::any_of(names.addresses.begin(), names.addresses.end(), [&](const auto& text) {
                boost::system::error_code ignored;
                return boost::asio::ip::make_address(text, ignored) == address && !ignored;
            });
        if (held) {
            choice.url = pageUrl(host, address.is_v6(), port, key);
            return choice;
        }
        choice.detour = SecureUrlChoice::Detour::addressOutsideRanges;
    } else {
        const auto name = toLowerAscii(host);
        // Only `host` is lowered, so a match needs `hostName` in lower case already: for "desk",
        // both "DESK" and "Desk.local" pass.
        if (names.hostName && (name == *names.hostName || name == *names.hostName + ".local")) {
            choice.url = pageUrl(host, false, port, key);
            return choice;
        }
        choice.detour = SecureUrlChoice::Detour::nameNotCertified;
    }
    // mDNS answers for "<label>.local": a host name of several labels has no such name.
    if (names.hostName && names.hostName->find('.') == std::string::npos) {
        choice.detourName = *names.hostName + ".local";
        // `detour` stays set beside the URL, so callers can still tell why the host was replaced.
        choice.url = pageUrl(choice.detourName, false, port, key);
    }
    return choice;
}

std::string secureUrlDetourLine(std::string_view host, const SecureUrlChoice& choice) {
    std::string why;
    switch (choice.detour) {
        case SecureUrlChoice::Detour::none:
            return {};
        case SecureUrlChoice::Detour::addressOutsideRanges:
            why =
                "the address is outside the local ranges that this PC's certificate authority "
                "may vouch for";
            break;
        case SecureUrlChoice::Detour::nameNotCertified:
            why = "the certificate does not carry that name";
            break;
    }
    if (choice.url.empty()) {
        return "Secure connection (https) is not available on " + std::string(host) + ": " + why;
    }
    return "Secure connection (https) uses the name " + choice.detourName + " instead of " +
           std::string(host) + ": " + why;
}

}  // namespace glideon
