#pragma once

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <optional>

namespace glideon::testing {

// Whole days from the certificate's start to its end, or nothing when they cannot be read.
inline std::optional<int> validityDays(X509* certificate) {
    int days = 0;
    int seconds = 0;
    if (ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate),
                       X509_get0_notAfter(certificate)) != 1) {
        return std::nullopt;
    }
    return days;
}

}  // namespace glideon::testing
