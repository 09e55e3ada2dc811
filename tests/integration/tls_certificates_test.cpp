#include <gtest/gtest.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/connection/connection_provider.h"
#include "core/tls/certificate_authority.h"
#include "core/tls/certificate_names.h"
#include "core/tls/local_certificates.h"
#include "core/tls/pem.h"
#include "core/util/read_file.h"
#include "support/beast_client.h"
#include "support/certificate_names.h"
#include "support/certificate_validity.h"
#include "support/log_capture.h"
#include "support/pem_fingerprint.h"
#include "support/running_server.h"
#include "support/temporary_config_home.h"
#include "support/tls_client.h"

namespace glideon {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

tls::CertificatePtr storedCertificate(const fs::path& path) {
    return tls::certificateFromPem(readWholeFile(path));
}

class LocalAuthority : public ::testing::Test {
  protected:
    fs::path folder() const { return configHome_.path() / "glideon"; }
    std::string fingerprint() const {
        return tls::sha256Fingerprint(storedCertificate(folder() / "ca.crt").get());
    }

    testing::TemporaryConfigHome configHome_;
    testing::LogCapture log_;
};

TEST_F(LocalAuthority, FirstStartMakesAConstrainedAuthorityInFilesOnlyTheUserCanRead) {
    tls::LocalCertificates certificates(folder(), "Studio-PC");
    certificates.addressesChanged({"192.168.1.23"});
    ASSERT_NE(certificates.context(), nullptr);

    EXPECT_EQ(modeOf(folder()), 0700U);
    EXPECT_EQ(modeOf(folder() / "ca.key"), 0600U);
    EXPECT_EQ(modeOf(folder() / "server.key"), 0600U);
    EXPECT_TRUE(fs::exists(folder() / "server.crt"));

    const auto authority = storedCertificate(folder() / "ca.crt");
    EXPECT_EQ(X509_check_ca(authority.get()), 1);
    EXPECT_EQ(X509_get_key_usage(authority.get()), std::uint32_t{KU_KEY_CERT_SIGN | KU_CRL_SIGN});
    char subject[256];
    X509_NAME_oneline(X509_get_subject_name(authority.get()), subject, sizeof subject);
    EXPECT_STREQ(subject, "/CN=Glideon local CA (Studio-PC)");
    bool critical = false;
    EXPECT_EQ(testing::permittedNames(authority.get(), critical),
              (std::vector<std::string>{
                  "IP:127.0.0.0/255.0.0.0", "IP:10.0.0.0/255.0.0.0", "IP:172.16.0.0/255.240.0.0",
                  "IP:192.168.0.0/255.255.0.0", "IP:100.64.0.0/255.192.0.0",
                  "IP:169.254.0.0/255.255.0.0", "IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
                  "IP:fc00::/fe00::", "IP:fe80::/ffc0::", "DNS:local", "DNS:studio-pc"}));
    EXPECT_TRUE(critical);
    EXPECT_EQ(testing::validityDays(authority.get()), 3650);
    EXPECT_TRUE(log_.containsPrefix(
        "Created the local certificate authority, SHA-256 fingerprint " + fingerprint()));
}

TEST_F(LocalAuthority, ANonAsciiHostNameIsLeftOutOfTheConstraintsAndTheNames) {
    tls::LocalCertificates certificates(folder(), "B\xC3\xBCro");
    certificates.addressesChanged({"10.1.2.3"});
    ASSERT_NE(certificates.context(), nullptr);
    bool critical = false;
    const auto names =
        testing::permittedNames(storedCertificate(folder() / "ca.crt").get(), critical);
    EXPECT_EQ(std::ranges::count_if(names, [](const auto& n) { return n.starts_with("DNS:"); }), 1);
    EXPECT_EQ(log_.count("Issued the TLS server certificate for 10.1.2.3, 127.0.0.1, ::1"), 1);
}

TEST_F(LocalAuthority, ASecondStartKeepsTheAuthorityAndNewAddressesGetANewServerCertificate) {
    {
        tls::LocalCertificates first(folder(), "pc");
        first.addressesChanged({"192.168.1.23"});
    }
    const auto authorityBefore = fingerprint();
    const auto serverBefore = readWholeFile(folder() / "server.crt");

    tls::LocalCertificates second(folder(), "pc");
    second.addressesChanged({"192.168.1.23"});
    EXPECT_EQ(fingerprint(), authorityBefore);
    EXPECT_EQ(second.caFingerprint(), authorityBefore);
    const auto serverAtStart = readWholeFile(folder() / "server.crt");
    EXPECT_NE(serverAtStart, serverBefore);  // issued again at every start

    second.addressesChanged({"10.0.0.7"});
    EXPECT_NE(readWholeFile(folder() / "server.crt"), serverAtStart);
    EXPECT_EQ(fingerprint(), authorityBefore);
    EXPECT_TRUE(log_.containsPrefix("Issued the TLS server certificate for 10.0.0.7, "));
    EXPECT_EQ(modeOf(folder() / "server.key"), 0600U);
}

// Issuing writes two files with fsync on the core loop: a listing that comes to the names the
// certificate already holds (the same addresses in another order, again, or with a public one
// that is left out anyway) keeps it.
TEST_F(LocalAuthority, AddressesThatComeToTheSameNamesKeepTheServerCertificate) {
    tls::LocalCertificates certificates(folder(), "pc");
    certificates.addressesChanged({"192.168.1.23", "10.0.0.7"});
    const auto issued = readWholeFile(folder() / "server.crt");
    const auto context = certificates.context();
    ASSERT_NE(context, nullptr);

    for (const auto& same : std::vector<std::vector<std::string>>{
             {"192.168.1.23", "10.0.0.7"},
             {"10.0.0.7", "192.168.1.23"},
             {"10.0.0.7", "192.168.1.23", "203.0.113.4", "10.0.0.7"},
             {"192.168.1.23", "10.0.0.7", "127.0.0.1"}}) {
        certificates.addressesChanged(same);
        EXPECT_EQ(readWholeFile(folder() / "server.crt"), issued) << ::testing::PrintToString(same);
        EXPECT_EQ(certificates.context(), context);
    }
    EXPECT_EQ(log_.count("Issued the TLS server certificate for 10.0.0.7, 127.0.0.1, "
                         "192.168.1.23, ::1, pc, pc.local"),
              1);

    certificates.addressesChanged({"192.168.1.23"});
    EXPECT_NE(readWholeFile(folder() / "server.crt"), issued);
    EXPECT_NE(certificates.context(), context);
    EXPECT_EQ(log_.count("Issued the TLS server certificate for 127.0.0.1, 192.168.1.23, ::1, "
                         "pc, pc.local"),
              1);
}

struct DamageCase {
    const char* name;
    void (*damage)(const fs::path& folder);
    const char* logLine;
};

void PrintTo(const DamageCase& row, std::ostream* out) {
    *out << row.name;
}

class DamagedAuthority : public LocalAuthority, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedAuthority, IsReplacedWithALogLineAndTlsServesAgain) {
    {
        tls::LocalCertificates first(folder(), "pc");
        first.addressesChanged({});
    }
    const auto before = fingerprint();
    GetParam().damage(folder());
    log_.clear();

    tls::LocalCertificates certificates(folder(), "pc");
    certificates.addressesChanged({});
    EXPECT_NE(certificates.context(), nullptr);
    EXPECT_NE(fingerprint(), before);
    EXPECT_TRUE(log_.containsPrefix(GetParam().logLine));
    EXPECT_EQ(modeOf(folder() / "ca.key"), 0600U);
    for (const auto& line : log_.lines()) {
        EXPECT_EQ(line.find("PRIVATE KEY"), std::string::npos) << line;
    }
}

void overwrite(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedAuthority,
    ::testing::Values(
        DamageCase{
            "CorruptKey",
            [](const fs::path& folder) {
                overwrite(folder / "ca.key",
                          "-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n");
            },
            "Replacing the local certificate authority: ca.key: not a private key"},
        DamageCase{"EmptyCertificate",
                   [](const fs::path& folder) { overwrite(folder / "ca.crt", ""); },
                   "Replacing the local certificate authority: ca.crt: not a certificate"},
        DamageCase{"TruncatedCertificate",
                   [](const fs::path& folder) {
                       const auto text = readWholeFile(folder / "ca.crt");
                       overwrite(folder / "ca.crt", text.substr(0, text.size() / 2));
                   },
                   "Replacing the local certificate authority: ca.crt: not a certificate"},
        DamageCase{"KeyOfAnotherAuthority",
                   [](const fs::path& folder) {
                       const auto other =
                           tls::makeCertificateAuthority("pc", tls::CertificateClock::now());
                       overwrite(folder / "ca.key", tls::privateKeyToPem(other.key.get()));
                   },
                   "Replacing the local certificate authority: the key does not belong to the "
                   "certificate"},
        DamageCase{"Expired",
                   [](const fs::path& folder) {
                       const auto old = tls::makeCertificateAuthority(
                           "pc", tls::CertificateClock::now() - std::chrono::days(3651));
                       overwrite(folder / "ca.key", tls::privateKeyToPem(old.key.get()));
                       overwrite(folder / "ca.crt", tls::certificateToPem(old.certificate.get()));
                   },
                   "Replacing the local certificate authority: the certificate has expired"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalAuthority, AnUnusableFolderTurnsTlsOffOnceAndPlainHttpGoesOn) {
    fs::create_directories(configHome_.path());
    overwrite(folder(), "a file where the folder should be");
    auto certificates = std::make_shared<tls::LocalCertificates>(folder(), "pc");
    WebSocketServerOptions options;
    options.tlsContext = [certificates] { return certificates->context(); };
    testing::RunningServer server("c0ffee00", options);
    server.onLoop([&] {
        certificates->addressesChanged({"192.168.1.23"});
        certificates->addressesChanged({"192.168.1.24"});
    });

    EXPECT_EQ(certificates->context(), nullptr);
    EXPECT_TRUE(log_.containsPrefix("Secure connection (TLS) is off: "));
    const auto lines = log_.lines();
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [](const auto& line) {
                                        return line.starts_with("Secure connection (TLS) is off: ");
                                    }),
              1);
    EXPECT_EQ(testing::httpRequest(server.port(), "/web?key=c0ffee00").status, 200);
    testing::TlsClient client(server.port(), {});
    EXPECT_TRUE(client.handshake());
}

// The connection state issues the certificate once its first listing is in, and again only
// when a later listing differs (a second address on another interface counts too).
TEST_F(LocalAuthority, TheConnectionStateReissuesWhenTheListedAddressesChange) {
    boost::asio::io_context context;
    std::vector<platform::NetworkInterface> network = {{"Wi-Fi", {{true, "192.168.1.23", false}}}};
    int listings = 0;
    WebSocketServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    ConnectionProvider provider(
        context, std::make_unique<tls::LocalCertificates>(folder(), "pc"),
        [&] {
            ++listings;
            return network;
        },
        options, std::chrono::milliseconds(10));
    const auto runUntil = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            context.run_one_for(std::chrono::milliseconds(20));
        }
        return done();
    };
    const std::string first =
        "Issued the TLS server certificate for 127.0.0.1, 192.168.1.23, ::1, pc, pc.local";
    ASSERT_TRUE(runUntil([&] { return listings >= 3; }));
    EXPECT_EQ(log_.count(first), 1);
    ASSERT_NE(provider.certificates(), nullptr);
    EXPECT_NE(provider.certificates()->context(), nullptr);
    // What the desktop app shows: the page over https as well, and the authority's
    // fingerprint as OpenSSL reads it from the stored file.
    const auto snapshot = provider.snapshot();
    const std::string tail = "://192.168.1.23:" + std::to_string(provider.port()) +
                             "/web?key=" + provider.connectionKey();
    EXPECT_EQ(snapshot.url, "http" + tail);
    EXPECT_EQ(snapshot.secureUrl, "https" + tail);
    EXPECT_EQ(provider.getSecureQrCodeUrl(), "https" + tail);
    EXPECT_EQ(snapshot.caFingerprint, testing::pemFingerprint(folder() / "ca.crt"));
    EXPECT_EQ(snapshot.caFingerprint.size(), 32U * 3 - 1);

    // The chosen address stays; a second interface comes up.
    network.push_back({"Ethernet", {{true, "10.0.0.9", false}}});
    const std::string second =
        "Issued the TLS server certificate for 10.0.0.9, 127.0.0.1, 192.168.1.23, ::1, pc, "
        "pc.local";
    EXPECT_TRUE(runUntil([&] { return log_.count(second) == 1; }));
    const int listed = listings;
    ASSERT_TRUE(runUntil([&] { return listings >= listed + 3; }));
    EXPECT_EQ(log_.count(second), 1);
    EXPECT_EQ(provider.localIp(), "192.168.1.23");
}

// The IP ranges of the authorities that Glideon made before it permitted 100.64.0.0/10.
std::vector<tls::PermittedRange> earlierRanges() {
    std::vector<tls::PermittedRange> ranges;
    for (const auto& [network, mask] : std::vector<std::pair<const char*, const char*>>{
             {"127.0.0.0", "255.0.0.0"},
             {"10.0.0.0", "255.0.0.0"},
             {"172.16.0.0", "255.240.0.0"},
             {"192.168.0.0", "255.255.0.0"},
             {"169.254.0.0", "255.255.0.0"},
             {"::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
             {"fc00::", "fe00::"},
             {"fe80::", "ffc0::"}}) {
        ranges.push_back(
            {boost::asio::ip::make_address(network), boost::asio::ip::make_address(mask)});
    }
    return ranges;
}

// Whether a phone that trusts `authority` accepts a server certificate that it signed for
// `address` alone, whatever the signer put in: the chain, and the name constraints against
// the certificate's address.
bool phoneAccepts(const tls::KeyAndCertificate& authority, const std::string& address) {
    const auto server =
        tls::issueServerCertificate(authority, {address}, "", tls::CertificateClock::now());
    const std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                        X509_STORE_free);
    X509_STORE_add_cert(store.get(), authority.certificate.get());
    const std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> check(
        X509_STORE_CTX_new(), X509_STORE_CTX_free);
    X509_STORE_CTX_init(check.get(), store.get(), server.certificate.get(), nullptr);
    X509_VERIFY_PARAM_set1_ip_asc(X509_STORE_CTX_get0_param(check.get()), address.c_str());
    return X509_verify_cert(check.get()) == 1;
}

struct ConstraintCase {
    const char* name;
    bool earlierAuthority;
    const char* address;
    bool accepted;
};

void PrintTo(const ConstraintCase& row, std::ostream* out) {
    *out << row.name;
}

class AuthorityConstraints : public ::testing::TestWithParam<ConstraintCase> {};

TEST_P(AuthorityConstraints, DecideWhichAddressesAPhoneAccepts) {
    const auto& row = GetParam();
    const auto now = tls::CertificateClock::now();
    const auto authority = row.earlierAuthority
                               ? tls::makeCertificateAuthority("pc", now, earlierRanges())
                               : tls::makeCertificateAuthority("pc", now);
    EXPECT_EQ(phoneAccepts(authority, row.address), row.accepted);
    // What LocalCertificates reads back from the authority agrees with what phones check.
    const auto read = tls::permittedRangesOf(authority.certificate.get());
    EXPECT_EQ(tls::isInRanges(boost::asio::ip::make_address(row.address), read), row.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthorityConstraints,
    ::testing::Values(ConstraintCase{"NewSharedFirst", false, "100.64.0.1", true},
                      ConstraintCase{"NewSharedLast", false, "100.127.255.254", true},
                      ConstraintCase{"NewPastShared", false, "100.128.0.1", false},
                      ConstraintCase{"NewDocumentation", false, "192.0.2.2", false},
                      ConstraintCase{"NewPrivate", false, "192.168.1.23", true},
                      ConstraintCase{"EarlierShared", true, "100.64.0.1", false},
                      ConstraintCase{"EarlierPrivate", true, "192.168.1.23", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalAuthority, ANewAuthorityHoldsSharedAddressesAndLeavesOutTheRest) {
    tls::LocalCertificates certificates(folder(), "pc");
    certificates.addressesChanged({"100.64.0.1", "100.128.0.1", "192.0.2.2"});
    EXPECT_EQ(log_.count("Issued the TLS server certificate for 100.64.0.1, 127.0.0.1, ::1, pc, "
                         "pc.local"),
              1);
    EXPECT_EQ(log_.count("Left out of the TLS server certificate (outside the local ranges): "
                         "100.128.0.1, 192.0.2.2"),
              1);
    EXPECT_EQ(certificates.certifiedNames().addresses,
              (std::vector<std::string>{"100.64.0.1", "127.0.0.1", "::1"}));
}

// Phones already trust the authority as it is: its own constraints decide, not the list that
// a new one would get.
TEST_F(LocalAuthority, AnEarlierAuthorityIsKeptAndItsOwnRangesDecide) {
    const auto earlier =
        tls::makeCertificateAuthority("pc", tls::CertificateClock::now(), earlierRanges());
    fs::create_directories(folder());
    overwrite(folder() / "ca.key", tls::privateKeyToPem(earlier.key.get()));
    overwrite(folder() / "ca.crt", tls::certificateToPem(earlier.certificate.get()));
    const auto kept = fingerprint();

    tls::LocalCertificates certificates(folder(), "pc");
    certificates.addressesChanged({"100.64.0.1", "192.168.1.23"});
    EXPECT_EQ(fingerprint(), kept);
    EXPECT_EQ(certificates.caFingerprint(), kept);
    EXPECT_FALSE(log_.containsPrefix("Replacing the local certificate authority"));
    EXPECT_EQ(log_.count("Issued the TLS server certificate for 127.0.0.1, 192.168.1.23, ::1, pc, "
                         "pc.local"),
              1);
    EXPECT_EQ(
        log_.count("Left out of the TLS server certificate (outside the local ranges): 100.64.0.1"),
        1);
}

TEST_F(LocalAuthority, AnAuthorityWithoutNameConstraintsIsReplaced) {
    // Self-signed and otherwise sound, but it could vouch for any site.
    const tls::KeyPtr key(EVP_EC_gen("P-256"));
    const tls::CertificatePtr certificate(X509_new());
    X509_set_version(certificate.get(), X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Any CA"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key.get());
    ASSERT_GT(X509_sign(certificate.get(), key.get(), EVP_sha256()), 0);
    fs::create_directories(folder());
    overwrite(folder() / "ca.key", tls::privateKeyToPem(key.get()));
    overwrite(folder() / "ca.crt", tls::certificateToPem(certificate.get()));

    tls::LocalCertificates certificates(folder(), "pc");
    certificates.addressesChanged({"192.168.1.23"});
    EXPECT_NE(certificates.context(), nullptr);
    EXPECT_TRUE(log_.containsPrefix(
        "Replacing the local certificate authority: the certificate has no name constraints"));
    bool critical = false;
    EXPECT_FALSE(
        testing::permittedNames(storedCertificate(folder() / "ca.crt").get(), critical).empty());
}

// The connection state on a PC whose only address the authority may not hold: the plain URL
// stays as it is, the https one goes by the .local name or, without a usable name, there is
// none; the log says why, once, and /secure_url gives a phone the same choice for the host it
// used.
struct OutsideCase {
    const char* name;
    const char* hostName;
    bool byName;
};

void PrintTo(const OutsideCase& row, std::ostream* out) {
    *out << row.name;
}

class AddressOutsideTheRanges : public LocalAuthority,
                                public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(AddressOutsideTheRanges, TheHttpsUrlGoesByNameOrIsNoneWithTheReason) {
    const auto& row = GetParam();
    boost::asio::io_context context;
    WebSocketServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    ConnectionProvider provider(
        context, std::make_unique<tls::LocalCertificates>(folder(), row.hostName),
        [] {
            return std::vector<platform::NetworkInterface>{{"eth0", {{true, "192.0.2.2", false}}}};
        },
        options);
    bool started = false;
    provider.startServer([&] { started = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(started && !provider.localIp().empty()) &&
           std::chrono::steady_clock::now() < deadline) {
        context.run_one_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(provider.isRunning());

    const auto port = std::to_string(provider.port());
    const auto key = provider.connectionKey();
    const auto snapshot = provider.snapshot();
    EXPECT_EQ(snapshot.url, "http://192.0.2.2:" + port + "/web?key=" + key);
    EXPECT_TRUE(snapshot.secureServed);
    EXPECT_EQ(snapshot.secureDetour, SecureUrlChoice::Detour::addressOutsideRanges);
    const std::string byName = "https://glideon-pc.local:" + port + "/web?key=" + key;
    EXPECT_EQ(snapshot.secureUrl, row.byName ? byName : "");
    const std::string why =
        ": the address is outside the local ranges that this PC's certificate authority may "
        "vouch for";
    EXPECT_EQ(
        log_.count(row.byName ? "Secure connection (https) uses the name glideon-pc.local "
                                "instead of 192.0.2.2" +
                                    why
                              : "Secure connection (https) is not available on 192.0.2.2" + why),
        1);

    // A phone asks which https URL serves the page at the host it used (the provider is the
    // loop's from now on).
    const auto portNumber = provider.port();
    std::thread loop([&] { context.run(); });
    const auto ask = [&](const std::string& host) {
        return testing::httpRequest(portNumber, "/secure_url?key=" + key, {{"Host", host}});
    };
    const auto outside = ask("192.0.2.2:" + port);
    EXPECT_EQ(outside.status, 200);
    EXPECT_EQ(outside.contentType, "application/json");
    EXPECT_EQ(outside.cacheControl, "no-store");
    EXPECT_EQ(outside.body, row.byName ? R"({"url":")" + byName + R"("})" : R"({"url":null})");
    EXPECT_EQ(ask("127.0.0.1:" + port).body,
              R"({"url":"https://127.0.0.1:)" + port + "/web?key=" + key + R"("})");
    EXPECT_EQ(ask("[::1]:" + port).body,
              R"({"url":"https://[::1]:)" + port + "/web?key=" + key + R"("})");
    EXPECT_EQ(testing::httpRequest(portNumber, "/secure_url?key=0").status, 403);
    boost::asio::post(context, [&] { provider.stopServer([&] { context.stop(); }); });
    loop.join();
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressOutsideTheRanges,
                         ::testing::Values(OutsideCase{"WithALocalName", "glideon-pc", true},
                                           OutsideCase{"WithoutAUsableName", "glideon_pc", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HostNameCase {
    const char* name;
    const char* hostName;
    const char* expected;  // nullptr: left out
};

void PrintTo(const HostNameCase& row, std::ostream* out) {
    *out << row.name;
}

class CertificateHostName : public ::testing::TestWithParam<HostNameCase> {};

TEST_P(CertificateHostName, KeepsOnlyPlainAsciiDnsNames) {
    const auto result = tls::certificateHostName(GetParam().hostName);
    if (GetParam().expected == nullptr) {
        EXPECT_FALSE(result.has_value()) << *result;
    } else {
        EXPECT_EQ(result, std::optional<std::string>(GetParam().expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CertificateHostName,
                         ::testing::Values(HostNameCase{"Plain", "Studio-PC", "studio-pc"},
                                           HostNameCase{"Dotted", "pc.lan", "pc.lan"},
                                           HostNameCase{"NonAscii", "B\xC3\xBCro", nullptr},
                                           HostNameCase{"Empty", "", nullptr},
                                           HostNameCase{"Underscore", "my_pc", nullptr},
                                           HostNameCase{"LeadingHyphen", "-pc", nullptr},
                                           HostNameCase{"EmptyLabel", "pc..lan", nullptr},
                                           HostNameCase{"ConfigSyntax", "pc,DNS:example.com",
                                                        nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glideon
