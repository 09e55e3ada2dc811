/*
 * Keeps a local certificate authority and the server certificate it signs, in memory and as PEM
 * files in one folder. An address list sets the work going: addressesChanged() makes sure of a
 * current authority, filters the list by its ranges, issues and stores a server certificate when
 * needed and drops the TLS context, which context() builds again when asked. Before the first list
 * there is neither authority nor certificate. The server's members change only after its files are
 * written, so that a failed issue leaves the previous certificate in use.
 */
#include "core/tls/local_certificates.h"

#include <openssl/err.h>

#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/log/debug_log.h"
#include "core/platform/config_folder.h"
#include "core/platform/host_name.h"
#include "core/platform/private_files.h"
#include "core/tls/certificate_names.h"
#include "core/tls/pem.h"
#include "core/tls/server_tls_context.h"
#include "core/util/read_file.h"

namespace glideon {

// The constructor touches no file. An exception while the folder or host name is looked up becomes
// a null result, which the caller has to handle as TLS being off.
std::unique_ptr<ServerCertificates> makeServerCertificates() {
    try {
        return std::make_unique<tls::LocalCertificates>(platform::configFolder(),
                                                        platform::hostName());
    } catch (const std::exception& error) {
        debugLog(std::string("Secure connection (TLS) is off: ") + error.what());
        return nullptr;
    }
}

namespace tls {
namespace {

constexpr const char* authorityKeyFile = "ca.key";
constexpr const char* authorityCertificateFile = "ca.crt";
constexpr const char* serverKeyFile = "server.key";
constexpr const char* serverCertificateFile = "server.crt";

std::string joined(const std::vector<std::string>& texts) {
    std::string line;
    for (const auto& text : texts) {
        line += (line.empty() ? "" : ", ") + text;
    }
    return line;
}

}  // namespace

LocalCertificates::LocalCertificates(std::filesystem::path folder, std::string hostName, Clock now)
    : folder_(std::move(folder)), hostName_(std::move(hostName)), now_(std::move(now)) {}

std::string LocalCertificates::caFingerprint() const {
    return caFingerprint_;
}

std::string LocalCertificates::caCertificatePem() const {
    return authority_ ? certificateToPem(authority_->certificate.get()) : std::string();
}

void LocalCertificates::addressesChanged(const std::vector<std::string>& addresses) {
    try {
        // Taken once, so that the validity checks and the new certificates all work from the same
        // instant.
        const auto now = now_();
        // The server certificate never outlives its authority: a current one has a current
        // authority, whose ranges decide what it may name.
        if (!authority_ || !isCurrent(authority_->certificate.get(), now)) {
            loadOrMakeAuthority(now);
        }
        std::vector<std::string> leftOut;
        auto names = certificateAddresses(addresses, authorityRanges_, &leftOut);
        // Issuing writes and syncs two files on the loop: a list that names what the current
        // certificate names already keeps it.
        if (server_.certificate && names == serverAddresses_ &&
            isCurrent(server_.certificate.get(), now)) {
            return;
        }
        auto server = issueServerCertificate(*authority_, names, hostName_, now);
        // A failed write throws past the assignments below, so the pair in memory keeps serving.
        // This class does not read these two files back; it serves from `server_`.
        platform::writePrivateFile(folder_ / serverKeyFile, privateKeyToPem(server.key.get()));
        platform::writePrivateFile(folder_ / serverCertificateFile,
                                   certificateToPem(server.certificate.get()));
        std::string line = "Issued the TLS server certificate for " + joined(names);
        if (const auto name = certificateHostName(hostName_)) {
            line += ", " + *name + ", " + *name + ".local";
        }
        debugLog(line);
        if (!leftOut.empty()) {
            debugLog("Left out of the TLS server certificate (outside the local ranges): " +
                     joined(leftOut));
        }
        // `authority_` and `serverIssuer_` each free their pointer, so each needs a reference of
        // its own. The second one keeps the issuer of `server_` at hand even after
        // loadOrMakeAuthority() has dropped or replaced `authority_`.
        X509_up_ref(authority_->certificate.get());
        serverIssuer_.reset(authority_->certificate.get());
        server_ = std::move(server);
        serverAddresses_ = std::move(names);
        // The cached context holds the previous certificate. Whoever already has it keeps it alive
        // through the shared_ptr; the next context() call builds a new one.
        context_.reset();
        failureLogged_ = false;
    } catch (const std::exception& error) {
        // Plain HTTP goes on; a certificate that worked before keeps serving.
        if (!failureLogged_) {
            failureLogged_ = true;
            debugLog(std::string(server_.certificate ? "Error issuing the TLS server certificate: "
                                                     : "Secure connection (TLS) is off: ") +
                     error.what());
        }
    }
}

// Returns null until a certificate is issued. A failed build leaves `context_` null, so the next
// call tries again. The cache is filled from a const method without a lock, so calls must not
// overlap.
std::shared_ptr<boost::asio::ssl::context> LocalCertificates::context() const {
    if (context_ || !server_.certificate) {
        return context_;
    }
    try {
        context_ = makeServerTlsContext(server_, serverIssuer_.get());
    } catch (const std::exception& error) {
        if (!failureLogged_) {
            failureLogged_ = true;
            debugLog(std::string("Secure connection (TLS) is off: ") + error.what());
        }
    }
    return context_;
}

std::optional<KeyAndCertificate> LocalCertificates::loadAuthority(CertificateClock::time_point now,
                                                                  std::string& problem) const {
    const auto keyPath = folder_ / authorityKeyFile;
    const auto certificatePath = folder_ / authorityCertificateFile;
    // The overload with an error code does not throw for a path that cannot be examined; such a
    // file counts as absent.
    std::error_code ignored;
    const bool hasKey = std::filesystem::exists(keyPath, ignored);
    const bool hasCertificate = std::filesystem::exists(certificatePath, ignored);
    // Only when both files are absent is this a first start, with `problem` left empty. If just
    // one is there, loading goes on and its failure is reported.
    if (!hasKey && !hasCertificate) {
        return std::nullopt;
    }
    try {
        KeyAndCertificate authority;
        // The inner handlers put the file's name before the reason, as in "ca.key: not a private
        // key", so that the log tells which of the two is unusable.
        try {
            authority.key = privateKeyFromPem(readWholeFile(keyPath));
        } catch (const std::exception& error) {
            throw std::runtime_error(std::string(authorityKeyFile) + ": " + error.what());
        }
        try {
            authority.certificate = certificateFromPem(readWholeFile(certificatePath));
        } catch (const std::exception& error) {
            throw std::runtime_error(std::string(authorityCertificateFile) + ": " + error.what());
        }
        if (X509_check_private_key(authority.certificate.get(), authority.key.get()) != 1) {
            // The failed check leaves its reasons in OpenSSL's error queue, where the next
            // OpenSslError would pick them up as its own.
            ERR_clear_error();
            throw std::runtime_error("the key does not belong to the certificate");
        }
        if (!isCurrent(authority.certificate.get(), now)) {
            throw std::runtime_error("the certificate has expired");
        }
        permittedRangesOf(authority.certificate.get());  // throws without name constraints
        return authority;
    } catch (const std::exception& error) {
        problem = error.what();
        return std::nullopt;
    }
}

void LocalCertificates::loadOrMakeAuthority(CertificateClock::time_point now) {
    platform::makePrivateFolder(folder_);
    std::string problem;
    // A stored authority comes first because devices that trust it would have to be set up again
    // for a new one.
    if (auto stored = loadAuthority(now, problem)) {
        useAuthority(std::move(*stored));
        return;
    }
    if (!problem.empty()) {
        debugLog("Replacing the local certificate authority: " + problem);
    }
    // Cleared before anything below can throw: after a failure there is no authority and no
    // fingerprint to show, and the next address list tries again. A server certificate already in
    // use is not touched.
    authority_.reset();
    caFingerprint_.clear();
    auto made = makeCertificateAuthority(hostName_, now);
    // Stored before it is put to use, so that devices are not offered an authority that the next
    // start could not load.
    platform::writePrivateFile(folder_ / authorityKeyFile, privateKeyToPem(made.key.get()));
    platform::writePrivateFile(folder_ / authorityCertificateFile,
                               certificateToPem(made.certificate.get()));
    useAuthority(std::move(made));
    debugLog("Created the local certificate authority, SHA-256 fingerprint " + caFingerprint_);
}

CertifiedNames LocalCertificates::certifiedNames() const {
    if (!server_.certificate) {
        return {};
    }
    // The host name is fixed at construction, so working out its certificate form again gives the
    // same answer as at the time of issue.
    return {serverAddresses_, certificateHostName(hostName_)};
}

// Reading the ranges and the fingerprint can throw, so `authority_` is set last: when it holds a
// value, the other two describe it.
void LocalCertificates::useAuthority(KeyAndCertificate authority) {
    authorityRanges_ = permittedRangesOf(authority.certificate.get());
    caFingerprint_ = sha256Fingerprint(authority.certificate.get());
    authority_ = std::move(authority);
}

}  // namespace tls
}  // namespace glideon
