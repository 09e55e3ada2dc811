#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/util/read_file.h"

namespace glideon::testing {

// The SHA-256 fingerprint of the first PEM object in `path`, as `openssl x509 -fingerprint
// -sha256` and the phones show it ("AB:12:..."): the digest of the DER bytes the PEM text
// carries, worked out here with OpenSSL's plain PEM and digest calls, apart from the
// certificate code under test. Empty when the file holds no PEM object.
inline std::string pemFingerprint(const std::filesystem::path& path) {
    const std::string text = readWholeFile(path);
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* der = nullptr;
    long length = 0;
    if (bio == nullptr || PEM_read_bio(bio.get(), &name, &header, &der, &length) != 1) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const bool digested = EVP_Digest(der, static_cast<std::size_t>(length), digest, &digestLength,
                                     EVP_sha256(), nullptr) == 1;
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(der);
    std::string fingerprint;
    for (unsigned int i = 0; digested && i < digestLength; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        fingerprint += pair;
    }
    return fingerprint;
}

}  // namespace glideon::testing
