/*
 * Decides which IP addresses and host names a certificate may carry. The table of local networks
 * is parsed once, and an address lies in a range when masking it gives the network's first
 * address. A list of addresses is parsed, filtered by that test, joined with the loopback
 * addresses, sorted and rid of duplicates, so that two results can be compared with ==. Host names
 * are checked label by label and then lower-cased.
 */
#include "core/tls/certificate_names.h"

#include <algorithm>
#include <utility>

#include "core/util/ascii.h"

namespace glideon::tls {
namespace {

// The emptiness test must come first, since front() and back() need a character. Explicit
// character ranges keep the answer independent of the locale.
bool isLabel(std::string_view label) {
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-';
           });
}

}  // namespace

const std::vector<PermittedRange>& permittedRanges() {
    // Parsed at the first call; C++ makes the initialisation of a local static thread-safe, and
    // the returned reference stays valid afterwards.
    static const std::vector<PermittedRange> ranges = [] {
        const std::vector<std::pair<const char*, const char*>> texts = {
            {"127.0.0.0", "255.0.0.0"},
            {"10.0.0.0", "255.0.0.0"},
            {"172.16.0.0", "255.240.0.0"},
            {"192.168.0.0", "255.255.0.0"},
            {"100.64.0.0", "255.192.0.0"},
            {"169.254.0.0", "255.255.0.0"},
            {"::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
            {"fc00::", "fe00::"},
            {"fe80::", "ffc0::"},
        };
        std::vector<PermittedRange> parsed;
        for (const auto& [network, mask] : texts) {
            parsed.push_back(
                {boost::asio::ip::make_address(network), boost::asio::ip::make_address(mask)});
        }
        return parsed;
    }();
    return ranges;
}

bool isInRanges(const boost::asio::ip::address& address,
                const std::vector<PermittedRange>& ranges) {
    for (const auto& range : ranges) {
        // Both parts must be of the address's family, because to_v4() and to_v6() throw for the
        // other one.
        if (range.network.is_v4() != address.is_v4() || range.mask.is_v4() != address.is_v4()) {
            continue;
        }
        if (address.is_v4()) {
            if ((address.to_v4().to_uint() & range.mask.to_v4().to_uint()) ==
                range.network.to_v4().to_uint()) {
                return true;
            }
            continue;
        }
        const auto bytes = address.to_v6().to_bytes();
        const auto maskBytes = range.mask.to_v6().to_bytes();
        const auto networkBytes = range.network.to_v6().to_bytes();
        bool inside = true;
        // The same test byte by byte: for fe80:: with mask ffc0::, febf::1 is inside because bf &
        // c0 gives 80.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            inside = inside && (bytes[i] & maskBytes[i]) == networkBytes[i];
        }
        if (inside) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> certificateHostName(std::string_view hostName) {
    if (hostName.empty() || hostName.size() > 253) {
        return std::nullopt;
    }
    std::size_t start = 0;
    while (true) {
        const auto dot = hostName.find('.', start);
        // Without a further dot, npos as the length takes the rest of the name. "pc.local" gives
        // "pc", then "local"; "pc." ends in an empty label and is refused.
        const auto label =
            hostName.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!isLabel(label)) {
            return std::nullopt;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return toLowerAscii(hostName);
}

std::vector<std::string> certificateAddresses(const std::vector<std::string>& listed,
                                              const std::vector<PermittedRange>& ranges,
                                              std::vector<std::string>* leftOut) {
    std::vector<boost::asio::ip::address> kept = {boost::asio::ip::make_address("127.0.0.1"),
                                                  boost::asio::ip::make_address("::1")};
    for (const auto& text : listed) {
        boost::system::error_code error;
        const auto address = boost::asio::ip::make_address(text, error);
        if (!error && isInRanges(address, ranges)) {
            // A zone index names an interface of this PC only; a certificate carries none.
            kept.push_back(address.is_v6() ? boost::asio::ip::address(boost::asio::ip::address_v6(
                                                 address.to_v6().to_bytes()))
                                           : address);
        } else if (leftOut != nullptr) {
            // Text that does not parse as an address is reported here too.
            leftOut->push_back(text);
        }
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first; it also makes
    // the result independent of the order of `listed`.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    std::vector<std::string> texts;
    for (const auto& address : kept) {
        texts.push_back(address.to_string());
    }
    return texts;
}

}  // namespace glideon::tls
