/*
 * Makes a local certificate authority and the server certificates it signs, and reads such
 * certificates back. Both makers follow one path: a new P-256 key, a common certificate body, the
 * issuer, the extensions, and the signature last. The authority carries name constraints that
 * limit it to given address ranges, .local and the host name, and `permittedRangesOf` recovers
 * those ranges from a finished certificate. Nothing is kept between calls; the caller owns each
 * returned key and certificate.
 */
#include "core/tls/certificate_authority.h"

#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "core/tls/certificate_names.h"
#include "core/tls/openssl_error.h"

namespace glideon::tls {
namespace {

// Phones whose clock runs a little behind still accept a certificate made just now.
constexpr std::chrono::hours clockSkewAllowance{1};

std::time_t toTimeT(CertificateClock::time_point time) {
    return CertificateClock::to_time_t(time);
}

KeyPtr makeP256Key() {
    KeyPtr key(EVP_EC_gen("P-256"));
    checkOpenSsl(key != nullptr, "cannot make an ECDSA P-256 key");
    return key;
}

// Fills the serial in place: `X509_get_serialNumber` returns the certificate's own field, so there
// is nothing to free.
void setRandomSerial(X509* certificate) {
    // 127 random bits: unique without a counter to keep, and positive as RFC 5280 asks.
    std::array<unsigned char, 16> bytes{};
    checkOpenSsl(RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1,
                 "cannot draw a serial number");
    // The top bit is the sign of a DER integer. A first byte of 0xC4 becomes 0x44 here and 0x45 on
    // the next line.
    bytes[0] &= 0x7F;
    bytes[0] |= 0x01;  // never zero, never shorter than 16 bytes
    const BignumPtr serial(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    checkOpenSsl(serial != nullptr, "cannot make a serial number");
    checkOpenSsl(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr,
                 "cannot set the serial number");
}

NamePtr commonName(const std::string& text) {
    NamePtr name(X509_NAME_new());
    checkOpenSsl(name != nullptr, "cannot make a name");
    // The first -1 takes the text up to its terminating null; the second appends the entry at the
    // end of the name.
    checkOpenSsl(X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                                            reinterpret_cast<const unsigned char*>(text.c_str()),
                                            -1, -1, 0) == 1,
                 "cannot set the common name");
    return name;
}

// Sets what both kinds of certificate share. The issuer, the extensions and the signature are left
// to the caller, and the result is not valid without them. OpenSSL copies the subject and takes
// its own reference to the key, so the caller keeps both.
CertificatePtr newCertificate(EVP_PKEY* key, X509_NAME* subject,
                              CertificateClock::time_point notBefore,
                              CertificateClock::time_point notAfter) {
    CertificatePtr certificate(X509_new());
    checkOpenSsl(certificate != nullptr, "cannot make a certificate");
    checkOpenSsl(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "cannot set version");
    setRandomSerial(certificate.get());
    checkOpenSsl(X509_set_subject_name(certificate.get(), subject) == 1, "cannot set subject");
    checkOpenSsl(
        ASN1_TIME_set(X509_getm_notBefore(certificate.get()), toTimeT(notBefore)) != nullptr,
        "cannot set the start of validity");
    checkOpenSsl(ASN1_TIME_set(X509_getm_notAfter(certificate.get()), toTimeT(notAfter)) != nullptr,
                 "cannot set the end of validity");
    checkOpenSsl(X509_set_pubkey(certificate.get(), key) == 1, "cannot set the public key");
    return certificate;
}

// Adds one extension in OpenSSL's configuration syntax. Every value passed here is built from
// fixed text, parsed addresses and a host name checked to be letters, digits, hyphens and dots.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Gives the extension code its two sources: "hash" is computed from the subject's public key,
    // and "keyid" is read from the issuer. The public key must therefore be set before extensions
    // are added.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    const ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    checkOpenSsl(extension != nullptr, "cannot make a certificate extension");
    // The certificate stores a copy, so `extension` is still freed here; -1 appends it after the
    // others.
    checkOpenSsl(X509_add_ext(certificate, extension.get(), -1) == 1,
                 "cannot add a certificate extension");
}

std::string nameConstraints(const std::vector<PermittedRange>& ranges,
                            const std::optional<std::string>& hostName) {
    std::string value = "critical";
    for (const auto& range : ranges) {
        value += ",permitted;IP:" + range.network.to_string() + "/" + range.mask.to_string();
    }
    // A DNS constraint covers the name and every name below it: "local" is all of .local.
    value += ",permitted;DNS:local";
    // The bare host name does not lie below "local", so it needs an entry of its own.
    if (hostName) {
        value += ",permitted;DNS:" + *hostName;
    }
    return value;
}

// Must come after every other change, because the signature covers the whole body, extensions
// included.
void sign(X509* certificate, EVP_PKEY* key) {
    checkOpenSsl(X509_sign(certificate, key, EVP_sha256()) > 0, "cannot sign the certificate");
}

// Only for the readable common name; the names a certificate is valid for go through
// `certificateHostName`.
std::string displayName(std::string_view hostName) {
    return hostName.empty() ? std::string("this PC") : std::string(hostName);
}

}  // namespace

KeyAndCertificate makeCertificateAuthority(std::string_view hostName,
                                           CertificateClock::time_point now,
                                           const std::vector<PermittedRange>& ranges) {
    auto key = makeP256Key();
    const auto subject = commonName("Glideon local CA (" + displayName(hostName) + ")");
    // The lifetime is counted from this earlier start, so the end also moves one hour back and the
    // total stays `authorityLifetime`.
    const auto notBefore = now - clockSkewAllowance;
    auto certificate =
        newCertificate(key.get(), subject.get(), notBefore, notBefore + authorityLifetime);
    // Issuer and subject are the same name, and the key signs its own certificate: this is a root.
    checkOpenSsl(X509_set_issuer_name(certificate.get(), subject.get()) == 1,
                 "cannot set the issuer");
    X509* self = certificate.get();
    // With pathlen:0 it can sign server certificates, but no further authority below itself.
    addExtension(self, self, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(self, self, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Needed later: the server certificate's authority key identifier is read from this one.
    addExtension(self, self, NID_subject_key_identifier, "hash");
    addExtension(self, self, NID_name_constraints,
                 nameConstraints(ranges, certificateHostName(hostName)));
    sign(self, key.get());
    return {std::move(key), std::move(certificate)};
}

// Needs the authority's certificate and its matching private key. The addresses should lie in the
// ranges the authority permits, or verifiers that apply name constraints refuse the result.
KeyAndCertificate issueServerCertificate(const KeyAndCertificate& authority,
                                         const std::vector<std::string>& addresses,
                                         std::string_view hostName,
                                         CertificateClock::time_point now) {
    auto key = makeP256Key();
    const auto subject = commonName("Glideon (" + displayName(hostName) + ")");
    const auto notBefore = now - clockSkewAllowance;
    auto notAfter = notBefore + serverLifetime;
    int dayDelta = 0;
    int secondDelta = 0;
    const auto end = toTimeT(notAfter);
    const std::unique_ptr<ASN1_TIME, OpenSslFree<ASN1_TIME_free>> endTime(
        ASN1_TIME_set(nullptr, end));
    checkOpenSsl(endTime != nullptr, "cannot compare validity");
    // Measures from the authority's end to the planned end, so positive values mean the server
    // certificate would outlast its authority. Days and seconds never have opposite signs.
    checkOpenSsl(
        ASN1_TIME_diff(&dayDelta, &secondDelta, X509_get0_notAfter(authority.certificate.get()),
                       endTime.get()) == 1,
        "cannot compare validity");
    // If the authority ends at noon on the 1st and the plan says 18:00 on the 3rd, the difference
    // is 2 days and 21600 seconds; taking both off lands on the authority's end.
    if (dayDelta > 0 || secondDelta > 0) {
        // The authority ends first: a longer certificate would not verify past its end.
        notAfter -= std::chrono::days(dayDelta) + std::chrono::seconds(secondDelta);
    }
    auto certificate = newCertificate(key.get(), subject.get(), notBefore, notAfter);
    X509* issuer = authority.certificate.get();
    // Verifiers find the authority by this name, so it is copied from its subject and not built
    // again.
    checkOpenSsl(X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer)) == 1,
                 "cannot set the issuer");

    std::string names;
    for (const auto& address : addresses) {
        names += (names.empty() ? "IP:" : ",IP:") + address;
    }
    if (const auto name = certificateHostName(hostName)) {
        names += ",DNS:" + *name + ",DNS:" + *name + ".local";
    }
    X509* leaf = certificate.get();
    addExtension(leaf, issuer, NID_basic_constraints, "critical,CA:FALSE");
    // Signing is enough: with an ECDSA certificate, TLS uses the key to sign the handshake and not
    // to encrypt a secret.
    addExtension(leaf, issuer, NID_key_usage, "critical,digitalSignature");
    // iOS refuses a server certificate without it.
    addExtension(leaf, issuer, NID_ext_key_usage, "serverAuth");
    addExtension(leaf, issuer, NID_subject_key_identifier, "hash");
    // "always" makes this fail, rather than leave the identifier out, when the authority has no
    // subject key identifier.
    addExtension(leaf, issuer, NID_authority_key_identifier, "keyid:always");
    addExtension(leaf, issuer, NID_subject_alt_name, names);
    // Signed with the authority's key, while the new key is the one returned for the server.
    sign(leaf, authority.key.get());
    return {std::move(key), std::move(certificate)};
}

// The reverse of `nameConstraints` for its address entries.
std::vector<PermittedRange> permittedRangesOf(X509* authority) {
    const std::unique_ptr<NAME_CONSTRAINTS, OpenSslFree<NAME_CONSTRAINTS_free>> constraints(
        static_cast<NAME_CONSTRAINTS*>(
            X509_get_ext_d2i(authority, NID_name_constraints, nullptr, nullptr)));
    // The call also returns null when the extension cannot be decoded or occurs more than once.
    if (constraints == nullptr) {
        // Without them it could vouch for any site: not an authority that Glideon made.
        throw std::runtime_error("the certificate has no name constraints");
    }
    // Expects 4 or 16 bytes; the length check in the loop below ensures that. The bytes are
    // copied, so the ranges outlive `constraints`.
    const auto addressOf = [](const unsigned char* bytes, std::size_t size) {
        if (size == 4) {
            boost::asio::ip::address_v4::bytes_type v4{};
            std::copy(bytes, bytes + size, v4.begin());
            return boost::asio::ip::address(boost::asio::ip::address_v4(v4));
        }
        boost::asio::ip::address_v6::bytes_type v6{};
        std::copy(bytes, bytes + size, v6.begin());
        return boost::asio::ip::address(boost::asio::ip::address_v6(v6));
    };
    std::vector<PermittedRange> ranges;
    const auto* subtrees = constraints->permittedSubtrees;
    // The list is null when the extension permits nothing explicitly; the result is then empty.
    for (int i = 0; subtrees != nullptr && i < sk_GENERAL_SUBTREE_num(subtrees); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_SUBTREE_value(subtrees, i)->base;
        // Skips the DNS entries.
        if (name->type != GEN_IPADD) {
            continue;
        }
        // Address and mask, 4 + 4 or 16 + 16 bytes.
        const auto* bytes = ASN1_STRING_get0_data(name->d.iPAddress);
        const auto size = static_cast<std::size_t>(ASN1_STRING_length(name->d.iPAddress));
        // Half is the address and half the mask; an entry of another length is left out.
        if (size == 8 || size == 32) {
            ranges.push_back({addressOf(bytes, size / 2), addressOf(bytes + size / 2, size / 2)});
        }
    }
    return ranges;
}

// A SHA-256 digest has 32 bytes, which gives 64 hex digits and 31 colons, 95 characters in all.
std::string sha256Fingerprint(X509* certificate) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    checkOpenSsl(X509_digest(certificate, EVP_sha256(), digest.data(), &size) == 1,
                 "cannot hash the certificate");
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        if (i != 0) {
            text += ':';
        }
        // High half first: 0xA3 becomes "A3".
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0x0F];
    }
    return text;
}

bool isCurrent(X509* certificate, CertificateClock::time_point now) {
    // `X509_cmp_time` wants a pointer to a modifiable time, and would use the system clock if
    // given null.
    std::time_t at = toTimeT(now);
    // The comparison returns 0 for a time it cannot read, so the strict signs make such a
    // certificate not current. Equal times count as earlier: the first second is inside the
    // validity, the final one outside.
    return X509_cmp_time(X509_get0_notBefore(certificate), &at) < 0 &&
           X509_cmp_time(X509_get0_notAfter(certificate), &at) > 0;
}

}  // namespace glideon::tls
