#include "core/tls/server_certificates.h"

namespace glideon {

// Built without TLS: the server offers plain HTTP only.
std::unique_ptr<ServerCertificates> makeServerCertificates() {
    return nullptr;
}

}  // namespace glideon
