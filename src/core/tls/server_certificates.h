#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boost::asio::ssl {
class context;
}

namespace glideon {

// What the server certificate in use holds, for choosing the https URL: its IP addresses (in
// the usual text form) and the host name it carries as it is and under .local (nothing when
// the PC's name is not a plain DNS name).
struct CertifiedNames {
    std::vector<std::string> addresses;
    std::optional<std::string> hostName;
};

// What the connection state needs of the server's certificates: a certificate for the PC's
// addresses, issued again when they change, and the TLS context that serves it to new
// connections.
class ServerCertificates {
  public:
    virtual ~ServerCertificates() = default;

    // Issues the server certificate for `addresses` (the text forms of the listed interface
    // addresses); the next TLS connection gets it. Never throws: a failure is logged and
    // leaves TLS as it was.
    virtual void addressesChanged(const std::vector<std::string>& addresses) = 0;
    // Whether a server certificate is issued, so that https can be served.
    virtual bool hasServerCertificate() const = 0;
    // The context for a new TLS connection, or null while TLS is off.
    virtual std::shared_ptr<boost::asio::ssl::context> context() const = 0;
    // The certificate authority's SHA-256 fingerprint ("AB:12:..."), for the user to compare
    // with what a phone shows; empty while there is none.
    virtual std::string caFingerprint() const = 0;
    // The authority's certificate in PEM, for phones to trust; empty while there is none.
    virtual std::string caCertificatePem() const = 0;
    // What the server certificate in use holds; empty while none is issued.
    virtual CertifiedNames certifiedNames() const = 0;
};

// The user's local certificate authority in Glideon's configuration folder, or null in a
// build without TLS.
std::unique_ptr<ServerCertificates> makeServerCertificates();

}  // namespace glideon
