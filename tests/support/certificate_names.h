#pragma once

#include <openssl/x509v3.h>

#include <array>
#include <boost/asio/ip/address.hpp>
#include <string>
#include <vector>

namespace glideon::testing {

// The usual text of an address of 4 or 16 bytes, as a certificate stores it.
inline std::string ipText(const unsigned char* bytes, int size) {
    if (size == 4) {
        std::array<unsigned char, 4> v4{};
        std::copy(bytes, bytes + 4, v4.begin());
        return boost::asio::ip::address_v4(v4).to_string();
    }
    std::array<unsigned char, 16> v6{};
    std::copy(bytes, bytes + std::min(size, 16), v6.begin());
    return boost::asio::ip::address_v6(v6).to_string();
}

// One general name as "DNS:name" or "IP:address"; an IP of a name constraint (address and
// mask) as "IP:address/mask".
inline std::string generalNameText(const GENERAL_NAME* name) {
    if (name->type == GEN_DNS) {
        return "DNS:" +
               std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                           static_cast<std::size_t>(ASN1_STRING_length(name->d.dNSName)));
    }
    if (name->type == GEN_IPADD) {
        const auto* bytes = ASN1_STRING_get0_data(name->d.iPAddress);
        const int size = ASN1_STRING_length(name->d.iPAddress);
        if (size == 8 || size == 32) {
            return "IP:" + ipText(bytes, size / 2) + "/" + ipText(bytes + size / 2, size / 2);
        }
        return "IP:" + ipText(bytes, size);
    }
    return "other";
}

// The subject alternative names of `certificate`.
inline std::vector<std::string> alternativeNames(X509* certificate) {
    std::vector<std::string> names;
    auto* list = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; list != nullptr && i < sk_GENERAL_NAME_num(list); ++i) {
        names.push_back(generalNameText(sk_GENERAL_NAME_value(list, i)));
    }
    GENERAL_NAMES_free(list);
    return names;
}

// The permitted subtrees of an authority's name constraints; `critical` tells whether the
// extension is marked critical.
inline std::vector<std::string> permittedNames(X509* authority, bool& critical) {
    int criticalFlag = 0;
    auto* constraints = static_cast<NAME_CONSTRAINTS*>(
        X509_get_ext_d2i(authority, NID_name_constraints, &criticalFlag, nullptr));
    critical = criticalFlag == 1;
    std::vector<std::string> names;
    for (int i = 0;
         constraints != nullptr && i < sk_GENERAL_SUBTREE_num(constraints->permittedSubtrees);
         ++i) {
        names.push_back(
            generalNameText(sk_GENERAL_SUBTREE_value(constraints->permittedSubtrees, i)->base));
    }
    NAME_CONSTRAINTS_free(constraints);
    return names;
}

}  // namespace glideon::testing
