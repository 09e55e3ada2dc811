/*
 * Converts private keys and certificates to and from PEM text through OpenSSL's memory BIOs.
 * Writing fills a growing BIO and copies its contents into a string; reading wraps the caller's
 * text without a copy. A failed conversion ends in an OpenSslError.
 */
#include "core/tls/pem.h"

#include <openssl/pem.h>

#include <climits>

#include "core/tls/openssl_error.h"

namespace glideon::tls {
namespace {

BioPtr memoryBio() {
    BioPtr bio(BIO_new(BIO_s_mem()));
    checkOpenSsl(bio != nullptr, "cannot make a memory BIO");
    return bio;
}

BioPtr readOnlyBio(std::string_view bytes) {
    // OpenSSL takes the length as an int and reads a negative one as "up to the terminating zero",
    // which a string_view need not have. The BIO points into `bytes`, so these must outlive it.
    checkOpenSsl(bytes.size() <= INT_MAX, "PEM text too long");
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    checkOpenSsl(bio != nullptr, "cannot make a memory BIO");
    return bio;
}

// An encrypted key is no key of ours: refuse it instead of asking a terminal for a password.
int noPassword(char*, int, int, void*) {
    return 0;
}

std::string contents(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own buffer, so the text is copied before the BIO is freed.
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace

std::string privateKeyToPem(EVP_PKEY* key) {
    const auto bio = memoryBio();
    checkOpenSsl(
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "cannot write the private key");
    return contents(bio.get());
}

std::string certificateToPem(X509* certificate) {
    const auto bio = memoryBio();
    checkOpenSsl(PEM_write_bio_X509(bio.get(), certificate) == 1, "cannot write the certificate");
    return contents(bio.get());
}

KeyPtr privateKeyFromPem(std::string_view pem) {
    const auto bio = readOnlyBio(pem);
    KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassword, nullptr));
    checkOpenSsl(key != nullptr, "not a private key");
    return key;
}

CertificatePtr certificateFromPem(std::string_view pem) {
    const auto bio = readOnlyBio(pem);
    // Takes the first certificate in the text and ignores what follows it.
    CertificatePtr certificate(PEM_read_bio_X509(bio.get(), nullptr, noPassword, nullptr));
    checkOpenSsl(certificate != nullptr, "not a certificate");
    return certificate;
}

}  // namespace glideon::tls
