#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/services/mouse_service.h"
#include "core/tls/local_certificates.h"
#include "core/util/read_file.h"
#include "support/beast_client.h"
#include "support/certificate_names.h"
#include "support/certificate_validity.h"
#include "support/recording_cursor.h"
#include "support/running_server.h"
#include "support/temporary_config_home.h"
#include "support/tls_client.h"

namespace glideon {
namespace {

const std::string key = "c0ffee00";

// The server as a phone meets it: TLS and plain HTTP on one port, with the certificate of a
// fresh local authority for a Wi-Fi address, a private one and a public one.
class TlsServer : public ::testing::Test {
  protected:
    TlsServer()
        : certificates_(std::make_shared<tls::LocalCertificates>(folder(), "phone-test-pc")),
          server_(key, options()) {
        server_.onLoop([&] {
            certificates_->addressesChanged({"192.168.1.23", "10.0.0.5", "203.0.113.4"});
        });
    }

    std::filesystem::path folder() const { return configHome_.path() / "glideon"; }

    WebSocketServerOptions options() {
        WebSocketServerOptions options;
        options.tlsContext = [certificates = certificates_] { return certificates->context(); };
        options.caCertificatePem = [certificates = certificates_] {
            return certificates->caCertificatePem();
        };
        return options;
    }

    testing::TlsClientOptions trustingOurCa() const {
        testing::TlsClientOptions options;
        options.trustedCa = folder() / "ca.crt";
        return options;
    }

    testing::TemporaryConfigHome configHome_;
    std::shared_ptr<tls::LocalCertificates> certificates_;
    testing::RunningServer server_;
};

TEST_F(TlsServer, AClientTrustingOnlyOurAuthorityVerifiesTheChainForTheListedAddresses) {
    testing::TlsClient client(server_.port(), trustingOurCa());
    ASSERT_FALSE(client.handshake()) << "chain or host did not verify";
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(client.peerCertificate(),
                                                                  X509_free);
    ASSERT_NE(certificate, nullptr);
    auto names = testing::alternativeNames(certificate.get());
    std::ranges::sort(names);
    // The public address lies outside the authority's ranges: a certificate that named it
    // would fail to verify as a whole.
    EXPECT_EQ(names, (std::vector<std::string>{"DNS:phone-test-pc", "DNS:phone-test-pc.local",
                                               "IP:10.0.0.5", "IP:127.0.0.1", "IP:192.168.1.23",
                                               "IP:::1"}));
    EXPECT_EQ(X509_get_extended_key_usage(certificate.get()) & XKU_SSL_SERVER, XKU_SSL_SERVER);
    const auto days = testing::validityDays(certificate.get());
    ASSERT_TRUE(days.has_value());
    EXPECT_LE(*days, 397);
}

// The chain verifies for `host` with a new connection.
bool verifiesFor(testing::RunningServer& server, testing::TlsClientOptions options,
                 const std::string& host) {
    options.host = host;
    testing::TlsClient client(server.port(), options);
    return !client.handshake();
}

// A new address list takes effect for the next connection, while the server runs.
TEST_F(TlsServer, TheCertificateHoldsOnlyForItsAddressesAndAReissueServesTheNextConnection) {
    EXPECT_FALSE(verifiesFor(server_, trustingOurCa(), "192.168.1.99"));
    EXPECT_FALSE(verifiesFor(server_, trustingOurCa(), "172.16.4.2"));
    server_.onLoop([&] { certificates_->addressesChanged({"172.16.4.2"}); });
    EXPECT_TRUE(verifiesFor(server_, trustingOurCa(), "172.16.4.2"));
    EXPECT_FALSE(verifiesFor(server_, trustingOurCa(), "192.168.1.23"));
}

struct PolicyCase {
    const char* name;
    int minVersion;
    int maxVersion;
    const char* ciphers;
    bool accepted;
};

void PrintTo(const PolicyCase& row, std::ostream* out) {
    *out << row.name;
}

class TlsPolicy : public TlsServer, public ::testing::WithParamInterface<PolicyCase> {};

// What the server negotiates: TLS 1.2 and 1.3 with ECDHE and an AEAD cipher, nothing older or
// weaker. The accepted rows show that the refusals come from the server, not from a client
// that cannot offer them.
TEST_P(TlsPolicy, NegotiatesOnlyModernProtocolsAndCiphers) {
    const auto& row = GetParam();
    auto options = trustingOurCa();
    options.minVersion = row.minVersion;
    options.maxVersion = row.maxVersion;
    options.ciphers = row.ciphers;
    testing::TlsClient client(server_.port(), options);
    const auto error = client.handshake();
    EXPECT_EQ(!error, row.accepted) << error.message();
    if (row.accepted) {
        EXPECT_EQ(client.get("/").status, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsPolicy,
    ::testing::Values(PolicyCase{"Tls13", TLS1_3_VERSION, TLS1_3_VERSION, "", true},
                      PolicyCase{"Tls12EcdheAesGcm", TLS1_2_VERSION, TLS1_2_VERSION,
                                 "ECDHE-ECDSA-AES128-GCM-SHA256", true},
                      PolicyCase{"Tls12EcdheChaCha", TLS1_2_VERSION, TLS1_2_VERSION,
                                 "ECDHE-ECDSA-CHACHA20-POLY1305", true},
                      PolicyCase{"Tls10", TLS1_VERSION, TLS1_VERSION, "ALL", false},
                      PolicyCase{"Tls11", TLS1_1_VERSION, TLS1_1_VERSION, "ALL", false},
                      PolicyCase{"Tls12WithoutEcdhe", TLS1_2_VERSION, TLS1_2_VERSION,
                                 "AES128-SHA:AES128-GCM-SHA256", false},
                      PolicyCase{"Tls12EcdheCbc", TLS1_2_VERSION, TLS1_2_VERSION,
                                 "ECDHE-ECDSA-AES128-SHA", false}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Body { Page, CaCertificate, Empty };

struct KeyedRouteCase {
    const char* name;
    bool overTls;
    std::string target;
    int status;
    std::string contentType;
    std::string contentDisposition;
    Body body;
};

void PrintTo(const KeyedRouteCase& row, std::ostream* out) {
    *out << row.name;
}

class TlsKeyedRoutes : public TlsServer, public ::testing::WithParamInterface<KeyedRouteCase> {};

// The routes that ask for the key answer alike over https and over plain HTTP on the same
// port: the page and the authority's certificate with the right key, 403 without it.
TEST_P(TlsKeyedRoutes, AnswerAsOverHttp) {
    const auto& row = GetParam();
    testing::HttpResult result;
    if (row.overTls) {
        testing::TlsClient client(server_.port(), trustingOurCa());
        ASSERT_FALSE(client.handshake());
        result = client.get(row.target);
    } else {
        result = testing::httpRequest(server_.port(), row.target);
    }
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.contentType, row.contentType);
    EXPECT_EQ(result.contentDisposition, row.contentDisposition);
    switch (row.body) {
        case Body::Page:
            EXPECT_NE(result.body.find("<html"), std::string::npos);
            break;
        case Body::CaCertificate:
            // The very certificate the chain verified against, as the folder keeps it.
            EXPECT_EQ(result.body, readWholeFile(folder() / "ca.crt"));
            EXPECT_TRUE(result.body.starts_with("-----BEGIN CERTIFICATE-----")) << result.body;
            break;
        case Body::Empty:
            EXPECT_EQ(result.body, "");
            break;
    }
}

const std::string html = "text/html; charset=utf-8";
const std::string caType = "application/x-x509-ca-cert";
const std::string caFile = "attachment; filename=\"glideon-local-ca.crt\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsKeyedRoutes,
    ::testing::Values(
        KeyedRouteCase{"PageOverHttps", true, "/web?key=" + key, 200, html, "", Body::Page},
        KeyedRouteCase{"PageOverHttp", false, "/web?key=" + key, 200, html, "", Body::Page},
        KeyedRouteCase{"PageWrongKeyOverHttps", true, "/web?key=deadbeef", 403, "", "",
                       Body::Empty},
        KeyedRouteCase{"PageWrongKeyOverHttp", false, "/web?key=deadbeef", 403, "", "",
                       Body::Empty},
        KeyedRouteCase{"CaOverHttps", true, "/ca.crt?key=" + key, 200, caType, caFile,
                       Body::CaCertificate},
        KeyedRouteCase{"CaOverHttp", false, "/ca.crt?key=" + key, 200, caType, caFile,
                       Body::CaCertificate},
        KeyedRouteCase{"CaWrongKeyOverHttps", true, "/ca.crt?key=deadbeef", 403, "", "",
                       Body::Empty},
        KeyedRouteCase{"CaWithoutKeyOverHttp", false, "/ca.crt", 403, "", "", Body::Empty}),
    [](const auto& info) { return std::string(info.param.name); });

// The pointer service on a recording cursor, for as long as the test runs.
class TlsPointer : public TlsServer {
  protected:
    TlsPointer() {
        WebSocketServer::clearMessageHandlers();
        server_.onLoop([&] { MouseService::initialize(server_.context(), cursor_); });
    }
    ~TlsPointer() override {
        server_.onLoop([] { MouseService::shutdown(); });
        WebSocketServer::clearMessageHandlers();
    }

    // Whether the cursor was set to (x, y) exactly once, waiting up to 5 s for it.
    bool setOnceTo(const std::string& position) {
        const auto done = [&] {
            return server_.onLoop(
                [&] { return std::ranges::count(cursor_->calls, "set " + position) == 1; });
        };
        for (int attempt = 0; attempt < 500 && !done(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    const std::shared_ptr<testing::RecordingCursor> cursor_ =
        std::make_shared<testing::RecordingCursor>();
};

TEST_F(TlsPointer, AMouseMoveOverWssReachesThePointer) {
    testing::TlsClient phone(server_.port(), trustingOurCa());
    ASSERT_FALSE(phone.handshake());
    phone.webSocketHandshake("/?key=" + key);
    phone.sendText(R"({"type":"mouse_move","data":{"deltaX":5,"deltaY":-3}})");
    EXPECT_TRUE(setOnceTo("505 397"));
    EXPECT_EQ(server_.clientCount(), 1U);
}

// A peer that handshakes a thousand times in a row, guessing keys now and then, gets a socket
// each time (none is left counted against it) and no more guesses than its budget; the phone
// beside it goes on moving the pointer.
TEST_F(TlsPointer, AThousandHandshakesFromOnePeerLeaveThePhoneServed) {
    testing::TlsClient phone(server_.port(), trustingOurCa());
    ASSERT_FALSE(phone.handshake());
    phone.webSocketHandshake("/?key=" + key);

    auto flooder = trustingOurCa();
    flooder.from = "127.0.0.2";
    int handshakes = 0;
    int refusedGuesses = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        testing::TlsClient client(server_.port(), flooder);
        if (client.handshake()) {
            continue;
        }
        ++handshakes;
        if (attempt % 40 == 0) {  // 25 guesses, past the budget of 20
            refusedGuesses +=
                client.get("/web?key=0000000" + std::to_string(attempt % 10)).status == 403 ? 1 : 0;
        }
    }
    EXPECT_EQ(handshakes, 1000);
    EXPECT_EQ(refusedGuesses, 25);
    testing::TlsClient late(server_.port(), flooder);
    ASSERT_FALSE(late.handshake());
    EXPECT_EQ(late.get("/web?key=" + key).status, 403) << "past its budget the key is not checked";

    phone.sendText(R"({"type":"mouse_move","data":{"deltaX":5,"deltaY":-3}})");
    EXPECT_TRUE(setOnceTo("505 397"));
    EXPECT_EQ(server_.clientCount(), 1U);
}

struct BadInputCase {
    const char* name;
    // The bytes a misbehaving client sends, made from a real ClientHello of our own client.
    std::string (*bytes)(const std::string& hello);
    // Whether it then ends its side (else it stays silent until the server gives up).
    bool endsSending;
};

void PrintTo(const BadInputCase& row, std::ostream* out) {
    *out << row.name;
}

class TlsBadInput : public TlsServer, public ::testing::WithParamInterface<BadInputCase> {};

// Each is closed by the server without an HTTP answer; meanwhile a client already connected
// stays and a new one is served.
TEST_P(TlsBadInput, IsClosedWithoutDisturbingOtherClients) {
    const auto& row = GetParam();
    testing::WebSocketClient phone(server_.port());
    phone.handshake("/?key=" + key);

    auto options = trustingOurCa();
    options.maxVersion = TLS1_2_VERSION;
    const auto bytes = row.bytes(testing::clientHelloBytes(options));
    const auto othersAreServed = [&] {
        EXPECT_EQ(server_.clientCount(), 1U);
        testing::TlsClient next(server_.port(), trustingOurCa());
        ASSERT_FALSE(next.handshake());
        EXPECT_EQ(next.get("/").status, 200);
    };
    std::string answer;
    if (row.endsSending) {
        answer = testing::rawExchange(server_.port(), bytes);
        othersAreServed();
    } else {
        testing::RawConnection silent(server_.port());
        ASSERT_TRUE(silent.write(bytes));
        bool closed = false;
        const auto never = [](const std::string&) { return false; };
        answer = silent.readUntil(never, closed, std::chrono::seconds(2));
        ASSERT_FALSE(closed);  // the handshake waits...
        othersAreServed();     // ...and holds up nobody
        // Ended by the request time (30 s), not by this test's patience. (The idle phone is
        // dropped meanwhile by its own 30 s idle time, as it never answers a ping.)
        answer += silent.readUntil(never, closed, std::chrono::seconds(45));
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(answer.find("HTTP/"), std::string::npos) << answer;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsBadInput,
    ::testing::Values(
        BadInputCase{"GarbageAfterAHandshakeHeader",
                     [](const std::string& hello) {
                         // A record header and ClientHello header that pass the detection,
                         // then bytes that are no ClientHello.
                         return hello.substr(0, 9) + std::string(hello.size() - 9, '\xAB');
                     },
                     true},
        BadInputCase{"TruncatedClientHello",
                     [](const std::string& hello) { return hello.substr(0, hello.size() / 2); },
                     true},
        BadInputCase{"NoCommonCipher",
                     [](const std::string&) {
                         testing::TlsClientOptions weak;
                         weak.maxVersion = TLS1_2_VERSION;
                         weak.ciphers = "AES128-SHA";
                         return testing::clientHelloBytes(weak);
                     },
                     true},
        BadInputCase{"PlainHttpMidHandshake",
                     [](const std::string& hello) {
                         return hello.substr(0, 40) + "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
                     },
                     true},
        BadInputCase{"HandshakeThatNeverCompletes",
                     [](const std::string& hello) { return hello.substr(0, hello.size() / 2); },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glideon
