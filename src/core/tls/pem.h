#pragma once

#include <string>
#include <string_view>

#include "core/tls/openssl_handles.h"

namespace glideon::tls {

// PEM text of a private key (PKCS #8, unencrypted: the file's mode protects it) and of a
// certificate.
std::string privateKeyToPem(EVP_PKEY* key);
std::string certificateToPem(X509* certificate);
// Throws OpenSslError when `pem` holds no such object.
KeyPtr privateKeyFromPem(std::string_view pem);
CertificatePtr certificateFromPem(std::string_view pem);

}  // namespace glideon::tls
