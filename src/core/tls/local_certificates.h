#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/tls/certificate_authority.h"
#include "core/tls/server_certificates.h"

namespace glideon::tls {

// The user's local certificate authority and the server certificate it signs, kept in one
// folder: ca.key and ca.crt (made once, reused while they are sound and current) and
// server.key and server.crt (issued again at start and for every address list that changes
// what it names). The keys are files
// only the user can read; no key ever reaches the log. Lives on the core loop.
class LocalCertificates final : public ServerCertificates {
  public:
    using Clock = std::function<CertificateClock::time_point()>;

    LocalCertificates(
        std::filesystem::path folder, std::string hostName,
        Clock now = [] { return CertificateClock::now(); });

    void addressesChanged(const std::vector<std::string>& addresses) override;
    bool hasServerCertificate() const override { return server_.certificate != nullptr; }
    // Made at the first call after each issue: OpenSSL's TLS tables cost memory and start-up
    // time that a PC no phone connects to over https never needs.
    std::shared_ptr<boost::asio::ssl::context> context() const override;
    std::string caFingerprint() const override;
    std::string caCertificatePem() const override;
    CertifiedNames certifiedNames() const override;

  private:
    void loadOrMakeAuthority(CertificateClock::time_point now);
    // The stored authority, or nothing: `problem` then says why it cannot be used (empty on a
    // first start, when there is none).
    std::optional<KeyAndCertificate> loadAuthority(CertificateClock::time_point now,
                                                   std::string& problem) const;
    void useAuthority(KeyAndCertificate authority);

    std::filesystem::path folder_;
    std::string hostName_;
    Clock now_;
    std::optional<KeyAndCertificate> authority_;
    // Of `authority_`, taken when it is loaded or made (every snapshot of the connection asks).
    std::string caFingerprint_;
    // The IP ranges that `authority_` may vouch for, read from its name constraints: an
    // authority made by an earlier version keeps its own (phones already trust it as it is).
    std::vector<PermittedRange> authorityRanges_;
    // The server key and certificate in use, the addresses it names, and its TLS context once
    // one was asked for.
    KeyAndCertificate server_;
    CertificatePtr serverIssuer_;  // the authority that signed it, sent as its chain
    std::vector<std::string> serverAddresses_;
    mutable std::shared_ptr<boost::asio::ssl::context> context_;
    mutable bool failureLogged_ = false;
};

}  // namespace glideon::tls
