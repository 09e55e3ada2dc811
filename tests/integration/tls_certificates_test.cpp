#include <gtest/gtest.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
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
                  "IP:192.168.0.0/255.255.0.0", "IP:169.254.0.0/255.255.0.0",
                  "IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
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
