/*
 * Drives the desktop home screen through its widgets and checks what the user sees: the connection
 * card with its QR code, the settings switches and the about page. The fixture joins two threads.
 * The provider and its server live on the CoreLoop, while the test body and widgets use the main
 * thread and read host.snapshot() or wait for labels to change. Tests set up certificates, network
 * and stored settings first, then call openGate() and show(), because the loop waits at the gate
 * when it looks up the address. QR checks grab the drawn widget and decode its pixels, so they
 * cover the picture itself.
 */
#include "gui/screens/home_screen/home_screen.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "core/connection/connection_provider.h"
#include "core/loop/core_loop.h"
#include "core/tls/local_certificates.h"
#include "gui/components/busy_spinner.h"
#include "gui/components/qr_code_view.h"
#include "gui/components/snack_bar.h"
#include "gui/components/toggle_switch.h"
#include "gui/core_bridge/connection_provider_host.h"
#include "gui/screens/home_screen/about_page.h"
#include "gui/screens/home_screen/connection_page.h"
#include "gui/screens/home_screen/settings_page.h"
#include "gui/settings/desktop_settings.h"
#include "gui/style/theme.h"
#include "qr_image_reader.h"
#include "support/beast_client.h"
#include "support/log_capture.h"
#include "support/pem_fingerprint.h"
#include "support/temporary_config_home.h"

namespace glideon::gui {
namespace {

namespace fs = std::filesystem;
// Upper limit for a wait, which ends as soon as its condition holds, so a large value costs time
// only on failure. It must stay well above the four seconds a snack bar message lasts, since one
// test waits for the second of two messages.
constexpr int kWaitMs = 10000;

// A home screen on a real ConnectionProvider: the real server on a free loopback port and an
// interface list that answers when the test opens its gate, looked at again every 10 ms.
class HomeScreenTest : public ::testing::Test {
  protected:
    // The factory captures this and reads the members when it runs, not when it is written here.
    // Everything it uses is declared before host, so it is already initialized whenever the host
    // calls it.
    HomeScreenTest()
        : host(loop, [this](boost::asio::io_context& context) {
              WebSocketServerOptions options;
              options.address = "127.0.0.1";
              options.port = 0;
              auto made = std::make_unique<ConnectionProvider>(
                  context, makeCertificates(),
                  [this, gate = gate] {
                      // Blocks the loop thread until openGate(). Once the promise is fulfilled,
                      // wait() returns at once, so the repeated lookups every 10 ms are not held
                      // up.
                      gate.wait();
                      // The returned copy is made before the lock is released, so a moveTo() on
                      // the main thread can't change the list halfway through.
                      std::lock_guard lock(networkMutex);
                      return network;
                  },
                  options, std::chrono::milliseconds(10));
              // Keeps a plain pointer for the tests before ownership passes to the host with the
              // return value.
              provider = made.get();
              return made;
          }) {
        // The desktop app's own settings go to this test's folder too.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(config.path().string()));
    }

    // The screen goes before the host it was built with. The remaining members then go in reverse
    // order of declaration: the host first, then the loop, then the log, the folder and the
    // network list.
    ~HomeScreenTest() override {
        openGate();  // the loop must be free to take the provider down
        screen.reset();
    }

    // The machine moves to another network.
    void moveTo(std::vector<platform::NetworkInterface> interfaces) {
        // The same lock as in the interface lookup. The change reaches the screen only after the
        // loop has looked again, so callers wait for the new address.
        std::lock_guard lock(networkMutex);
        network = std::move(interfaces);
    }

    // Main thread only, as gateOpen has no lock. The flag makes a second call harmless: a promise
    // throws when it is set twice, and the destructor calls this again after a test has already
    // done so.
    void openGate() {
        if (!gateOpen) {
            gateOpen = true;
            addressGate.set_value();
        }
    }

    HomeScreen& show() {
        // Assigning over an existing screen would build the new one before destroying the old, so
        // a test that plays a restart resets screen first.
        screen = std::make_unique<HomeScreen>(host, QStringLiteral("1.0.1"),
                                              QStringLiteral(GLIDEON_CONTACT_EMAIL));
        // A fixed size keeps the pixel and position checks independent of the platform's default
        // window size.
        screen->resize(1000, 700);
        screen->show();
        return *screen;
    }

    // Valid only after show(), because screen is null until then.
    ConnectionPage& page() { return *screen->connectionPage(); }
    std::string key() const { return host.snapshot().connectionKey; }
    // Runs on the loop thread and blocks until it has the answer. The provider must exist and the
    // gate must be open; with the loop waiting at the gate, this call would wait too.
    std::uint16_t serverPort() {
        return loop.runAndWait([this] { return provider->server().boundPort(); });
    }
    // qWaitFor() keeps processing events while it polls, so updates queued for the main thread can
    // reach the label. It returns false on timeout, and callers assert on it.
    bool waitForText(QLabel* label, const QString& text) {
        return QTest::qWaitFor([&] { return label->text() == text; }, kWaitMs);
    }
    bool waitUntilRunning() {
        return QTest::qWaitFor([&] { return host.snapshot().isRunning; }, kWaitMs);
    }

    // The user's local certificate authority, made in the test's config folder.
    std::unique_ptr<ServerCertificates> localAuthority() {
        // The about page test reads ca.crt back from this same glideon folder.
        return std::make_unique<tls::LocalCertificates>(config.path() / "glideon", "pc");
    }
    // Grabs only the code's widget, which also works while another page is in front, so tests may
    // call this from the settings page.
    std::optional<std::string> drawnUrl() {
        return testing::decodeQrImage(page().qrCodeView()->grab().toImage());
    }
    // "://192.168.1.23:<port>/web?key=<key>", once the server runs at that address.
    std::string urlTail() {
        // Leaves out the scheme, so callers put http or https in front. Both forms share one port,
        // path and key.
        return "://192.168.1.23:" + std::to_string(serverPort()) + "/web?key=" + key();
    }

    // Guards network, which the main thread writes in moveTo() and the loop thread reads in the
    // lookup.
    std::mutex networkMutex;
    std::vector<platform::NetworkInterface> network{{"Wi-Fi", {{true, "192.168.1.23", false}}}};
    // Declared before the loop and the host so that the folder outlives whatever still uses it
    // during teardown.
    testing::TemporaryConfigHome config;
    testing::LogCapture log;
    std::promise<void> addressGate;
    // Shared, because the lookup waits on it again and again, which a plain future doesn't allow.
    // It must follow addressGate, whose future can be taken only once.
    std::shared_future<void> gate = addressGate.get_future().share();
    bool gateOpen = false;
    // Must come before host: members are destroyed in reverse, so the loop is still there while
    // the host goes.
    CoreLoop loop;
    // Called on the loop when the provider is made; none: plain HTTP only.
    std::function<std::unique_ptr<ServerCertificates>()> makeCertificates = [] { return nullptr; };
    // Not owned, and null until the factory has run. Reach it through loop.post() or
    // loop.runAndWait().
    ConnectionProvider* provider = nullptr;  // touched on the loop only
    ConnectionProviderHost host;
    std::unique_ptr<HomeScreen> screen;
};

TEST_F(HomeScreenTest, OpensOnConnectionPageWithItsEntryHighlighted) {
    openGate();
    HomeScreen& home = show();
    EXPECT_EQ(home.selectedIndex(), 0);
    EXPECT_EQ(home.currentPage(), home.connectionPage());
    EXPECT_EQ(home.menuItem(0)->text(), "创建链接");
    EXPECT_EQ(home.menuItem(1)->text(), "基础设置");
    EXPECT_EQ(home.menuItem(2)->text(), "关于软件");

    // Seen in the drawing: only the selected entry is lighter than the sidebar beside it.
    const auto lift = [&](int index) {
        // Every call grabs the window afresh, so the same lambda serves before and after a click.
        // Widget coordinates are used as image pixels, which holds at a device pixel ratio of 1.
        const QImage drawn = home.grab().toImage();
        const QRect item = home.menuItem(index)->geometry().translated(
            home.menuItem(index)->parentWidget()->mapTo(&home, QPoint(0, 0)));
        // Compares a point 20 px inside the entry's left edge with one 6 px outside it at the same
        // height. The difference in red is positive when the entry is lighter than the sidebar.
        const QColor inside = drawn.pixelColor(item.left() + 20, item.center().y());
        const QColor beside = drawn.pixelColor(item.left() - 6, item.center().y());
        return inside.red() - beside.red();
    };
    EXPECT_GT(lift(0), 20);
    EXPECT_LT(std::abs(lift(1)), 3);
    EXPECT_LT(std::abs(lift(2)), 3);

    // mouseClick() delivers press and release before it returns, so the page change can be checked
    // without a wait.
    QTest::mouseClick(home.menuItem(2), Qt::LeftButton);
    EXPECT_EQ(home.currentPage(), home.aboutPage());
    EXPECT_LT(std::abs(lift(0)), 3);
    EXPECT_GT(lift(2), 20);
    EXPECT_TRUE(home.menuItem(2)->property("selected").toBool());
    EXPECT_FALSE(home.menuItem(0)->property("selected").toBool());
}

TEST_F(HomeScreenTest, SpinnerUntilTheAddressArrivesThenTheCode) {
    HomeScreen& home = show();
    // Events are processed during these 200 ms, so an address shown too early would be noticed.
    // serverPort() can't be used before the gate opens.
    QTest::qWait(200);  // the core is busy finding the address
    EXPECT_TRUE(page().spinner()->isVisible());
    EXPECT_FALSE(page().qrCodeView()->isVisible());
    EXPECT_EQ(page().addressLabel()->text(), "获取IP中...");
    EXPECT_EQ(page().statusWordLabel()->text(), "已断开");
    EXPECT_EQ(page().statusDot()->color(), theme::kDisconnected);

    openGate();
    // Only the status word is waited for. The checks below don't wait, so they also require the
    // card to change as a whole.
    ASSERT_TRUE(waitForText(page().statusWordLabel(), "连接中"));
    EXPECT_TRUE(page().qrCodeView()->isVisible());
    EXPECT_FALSE(page().spinner()->isVisible());
    EXPECT_EQ(page().addressLabel()->text(), "192.168.1.23");
    EXPECT_EQ(page().statusDot()->color(), QColor("#10B981"));
    EXPECT_EQ(page().deviceCountLabel()->text(), "已连接设备数量  0");
    const std::string started = "Server started on 192.168.1.23:" + std::to_string(serverPort());
    // The lookup repeats every 10 ms, so a start on each round would be logged more than once.
    EXPECT_EQ(log.count(started), 1);  // started once
    (void)home;
}

TEST_F(HomeScreenTest, DeviceCountAndStatusFollowTheCoreAlsoAcrossPages) {
    openGate();
    HomeScreen& home = show();
    ASSERT_TRUE(waitUntilRunning());
    QLabel* count = page().deviceCountLabel();

    testing::WebSocketClient phone(serverPort());
    phone.handshake("/?key=" + key());
    ASSERT_TRUE(waitForText(count, "已连接设备数量  1"));
    // Held by pointer so that this client can leave in the middle of the test while the first
    // stays connected.
    auto second = std::make_unique<testing::WebSocketClient>(serverPort());
    second->handshake("/?key=" + key());
    ASSERT_TRUE(waitForText(count, "已连接设备数量  2"));

    // Away on the settings page while a phone leaves; back, the page shows the present.
    QTest::mouseClick(home.menuItem(1), Qt::LeftButton);
    EXPECT_EQ(home.currentPage(), home.settingsPage());
    second->close();
    second.reset();
    // Waits on the host's snapshot and not on the label, because the label's state on return is
    // what is being tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.snapshot().clientCount == 1; }, kWaitMs));
    QTest::mouseClick(home.menuItem(0), Qt::LeftButton);
    EXPECT_EQ(home.currentPage(), home.connectionPage());
    EXPECT_EQ(count->text(), "已连接设备数量  1");

    // Posted because the provider may be touched on the loop only. post() doesn't wait for the
    // result, so the next line does. The first phone never closed its connection, yet the count
    // must drop to 0.
    loop.post([this] { provider->stopServer(); });
    ASSERT_TRUE(waitForText(page().statusWordLabel(), "已断开"));
    EXPECT_EQ(page().statusDot()->color(), theme::kDisconnected);
    EXPECT_EQ(count->text(), "已连接设备数量  0");
}

// What the desktop app does at exit before it empties the handler table: the server stops, every
// client gets a close frame, and nothing listens any more.
TEST_F(HomeScreenTest, ShutdownClosesEveryClientAndTakesTheServerDown) {
    openGate();
    show();
    ASSERT_TRUE(waitUntilRunning());
    const std::uint16_t port = serverPort();
    testing::WebSocketClient phone(port);
    phone.handshake("/?key=" + key());
    // The server must have counted the client before the shutdown, or there might be no session to
    // send a close frame to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.snapshot().clientCount == 1; }, kWaitMs));

    host.shutdown();
    boost::system::error_code error;
    // Blocks until the server's side ends. Beast reports error::closed after a WebSocket close
    // handshake; a connection that was merely dropped would give another error.
    phone.read(error);
    EXPECT_EQ(error, boost::beast::websocket::error::closed)
        << "no close frame: " << error.message();
    EXPECT_EQ(log.count("WebSocket server stopped"), 1);
    // The client connects in its constructor, so a port where nobody listens makes it throw.
    EXPECT_THROW(testing::WebSocketClient{port}, boost::system::system_error);
}

TEST_F(HomeScreenTest, QrCodeCarriesExactlyTheConnectionUrl) {
    openGate();
    show();
    ASSERT_TRUE(waitForText(page().addressLabel(), "192.168.1.23"));
    ASSERT_TRUE(waitUntilRunning());
    // The port the server listens on (a free one here; 8080 in the program).
    const std::string expected =
        "http://192.168.1.23:" + std::to_string(serverPort()) + "/web?key=" + key();
    // The key's length goes into the size of the code. With a five-digit port the URL has 20 + 5 +
    // 9 + 8 = 42 bytes, within the range checked below.
    ASSERT_EQ(key().size(), 8u);

    const QImage drawn = page().qrCodeView()->grab().toImage();
    ASSERT_EQ(drawn.size(), QSize(150, 150));
    EXPECT_EQ(testing::decodeQrImage(drawn), expected);
    for (int i = 0; i < 150; ++i) {  // the 10 px margin is white all round
        // Pixels 0 and 9 are the outer and inner edge of the margin on one side, 140 and 149 on
        // the other, as 150 - 10 = 140. Each is checked as a row and as a column.
        for (int edge : {0, 9, 140, 149}) {
            EXPECT_EQ(drawn.pixelColor(i, edge), Qt::white);
            EXPECT_EQ(drawn.pixelColor(edge, i), Qt::white);
        }
    }
    // The grid is measured from the drawing. The code is 150 - 2 * 10 = 130 px wide, so a finder
    // run of 31 px gives 130 / (31 / 7) = 29.35, rounded to 29 modules.
    const auto grid = testing::readQrGrid(drawn, 10);
    EXPECT_EQ(grid.errorLevel, 'L');
    // Too many bytes for version 2 (32 at level L), few enough for version 3 (53): 29 a side.
    ASSERT_GT(expected.size(), 32u);
    ASSERT_LE(expected.size(), 53u);
    EXPECT_EQ(grid.modules, 29);
}

// A laptop that wakes on another network: the card shows the new address and its code.
TEST_F(HomeScreenTest, AMoveToAnotherNetworkRedrawsTheCodeWithTheNewUrl) {
    openGate();
    show();
    ASSERT_TRUE(waitUntilRunning());
    ASSERT_TRUE(waitForText(page().addressLabel(), "192.168.1.23"));
    // Taken before the move, so the checks after it also require port and key to stay the same.
    // With port 0, a server bound anew would most likely get another port.
    const std::string tail = ":" + std::to_string(serverPort()) + "/web?key=" + key();
    EXPECT_EQ(testing::decodeQrImage(page().qrCodeView()->grab().toImage()),
              "http://192.168.1.23" + tail);

    moveTo({{"Ethernet", {{true, "10.0.0.7", false}}}});
    ASSERT_TRUE(waitForText(page().addressLabel(), "10.0.0.7"));
    // Decoded as soon as the label has changed, so address and code must be updated together.
    EXPECT_EQ(testing::decodeQrImage(page().qrCodeView()->grab().toImage()),
              "http://10.0.0.7" + tail);
    EXPECT_EQ(page().statusWordLabel()->text(), "连接中");
    // Later lookups find the same address and must not log the change again.
    EXPECT_EQ(log.count("Local IP changed from 192.168.1.23 to 10.0.0.7"), 1);
}

TEST_F(HomeScreenTest, SwitchShowsTheRegistrationAndMovesOnlyWhenTheChangeWorked) {
    openGate();
    fs::create_directories(config.path() / "autostart");
    // The temporary stream is closed at the end of this statement, so the entry is complete on
    // disk before the screen appears. Its Exec names another program, yet the switch must show on.
    std::ofstream(config.autostartEntry()) << "[Desktop Entry]\nExec=/somewhere/else\n";
    HomeScreen& home = show();
    ToggleSwitch* toggle = home.settingsPage()->autoStartSwitch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->isOn(); }, kWaitMs));
    EXPECT_TRUE(home.autoStartEnabled());

    QTest::mouseClick(home.menuItem(1), Qt::LeftButton);
    fs::remove(config.autostartEntry());  // removed by hand: switching off now fails
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Gives a late change the chance to show before the switch is checked to have stayed on.
    QTest::qWait(50);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(home.autoStartEnabled());

    // Switching on again writes the entry; then off removes it.
    std::ofstream(config.autostartEntry()) << "[Desktop Entry]\n";
    // With the entry back in place, the same click that failed above now succeeds.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(fs::exists(config.autostartEntry()));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(fs::exists(config.autostartEntry()));
}

TEST_F(HomeScreenTest, CopyButtonPutsTheAddressOnTheClipboardAndSaysSoEachTime) {
    openGate();
    HomeScreen& home = show();
    QTest::mouseClick(home.menuItem(2), Qt::LeftButton);
    QSignalSpy shown(home.snackBar(), &SnackBar::messageShown);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Other text first, so that an address left on the clipboard by an earlier copy can't pass for
    // this one.
    clipboard->setText(QStringLiteral("something else"));
    QTest::mouseClick(home.aboutPage()->copyButton(), Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), QStringLiteral(GLIDEON_CONTACT_EMAIL));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(home.snackBar()->isVisible());
    EXPECT_EQ(home.snackBar()->text(), "邮箱已复制");
    EXPECT_GT(home.snackBar()->y(), home.height() / 2);  // at the bottom of the screen

    clipboard->setText(QStringLiteral("something else"));
    QTest::mouseClick(home.aboutPage()->copyButton(), Qt::LeftButton);
    // The clipboard changes at once, although the second message still has to wait for its turn.
    EXPECT_EQ(clipboard->text(), QStringLiteral(GLIDEON_CONTACT_EMAIL));
    // The second message follows the first one's four seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; }, kWaitMs));
    EXPECT_TRUE(home.snackBar()->isVisible());
    EXPECT_EQ(home.snackBar()->text(), "邮箱已复制");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home.snackBar()->isVisible(); }, kWaitMs));
}

TEST_F(HomeScreenTest, SecureSwitchPutsTheHttpsUrlIntoTheCodeAndTheChoiceIsKept) {
    makeCertificates = [this] { return localAuthority(); };
    openGate();
    show();
    ASSERT_TRUE(waitUntilRunning());
    // A running server doesn't yet mean that the https URL is known, so it has its own wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.snapshot().secureUrl.empty(); }, kWaitMs));
    const std::string tail = urlTail();
    ToggleSwitch* toggle = screen->settingsPage()->secureQrSwitch();
    EXPECT_EQ(drawnUrl(), "http" + tail);  // off until the user turns it on
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isOn());
    // isHidden() asks about the badge itself. isVisible() would also be false whenever another
    // page is in front.
    EXPECT_TRUE(page().secureBadge()->isHidden());

    QTest::mouseClick(screen->menuItem(1), Qt::LeftButton);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isOn());
    QTest::mouseClick(screen->menuItem(0), Qt::LeftButton);
    EXPECT_EQ(drawnUrl(), "https" + tail);
    EXPECT_EQ(page().addressLabel()->text(), "192.168.1.23");
    EXPECT_EQ(page().addressLabel()->toolTip().toStdString(), "https" + tail);
    EXPECT_FALSE(page().secureBadge()->isHidden());
    // Qt's settings file lies in Glideon with a capital G, apart from the glideon folder that
    // holds the certificates.
    EXPECT_TRUE(fs::exists(config.path() / "Glideon" / "Glideon.conf"));

    // A new window (the next start's) comes up with the https code and the switch on.
    screen.reset();
    // The host keeps running, so the choice has to come from the stored setting and not from the
    // old window. The toggle pointer belonged to that window and must not be used from here on,
    // which is why the switch is fetched again.
    show();
    EXPECT_TRUE(screen->secureQrEnabled());
    EXPECT_TRUE(screen->settingsPage()->secureQrSwitch()->isOn());
    EXPECT_EQ(drawnUrl(), "https" + tail);

    // Off again: the plain code, exactly as before, and kept so.
    QTest::mouseClick(screen->menuItem(1), Qt::LeftButton);
    QTest::mouseClick(screen->settingsPage()->secureQrSwitch(), Qt::LeftButton);
    QTest::mouseClick(screen->menuItem(0), Qt::LeftButton);
    EXPECT_EQ(drawnUrl(), "http" + tail);
    EXPECT_TRUE(page().secureBadge()->isHidden());
    EXPECT_FALSE(DesktopSettings::secureQrCode());
}

// One way of having no usable certificates. A plain function pointer takes only lambdas without
// captures, so the folder is passed as an argument.
struct WithoutTlsCase {
    const char* name;
    // The certificates the provider gets, given the test's config folder.
    std::unique_ptr<ServerCertificates> (*make)(const fs::path& config);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type. Without it, failures would print the struct's raw bytes.
void PrintTo(const WithoutTlsCase& row, std::ostream* out) {
    *out << row.name;
}

class SecureSwitchWithoutTls : public HomeScreenTest,
                               public ::testing::WithParamInterface<WithoutTlsCase> {};

// No certificates: the switch is off and disabled with its reason, the code stays http, and a
// choice kept from an earlier start survives for a start with TLS.
TEST_P(SecureSwitchWithoutTls, IsDisabledWithItsReasonAndTheCodeStaysHttp) {
    // Stored before show(), so the window starts with a wish for https that it can't fulfil.
    ASSERT_TRUE(DesktopSettings::setSecureQrCode(true));
    makeCertificates = [this] { return GetParam().make(config.path()); };
    openGate();
    show();
    ASSERT_TRUE(waitUntilRunning());
    ASSERT_TRUE(waitForText(page().addressLabel(), "192.168.1.23"));
    EXPECT_EQ(drawnUrl(), "http" + urlTail());
    EXPECT_TRUE(page().secureBadge()->isHidden());

    QTest::mouseClick(screen->menuItem(1), Qt::LeftButton);
    ToggleSwitch* toggle = screen->settingsPage()->secureQrSwitch();
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(screen->settingsPage()->secureQrNote()->text(),
              "本机证书不可用，暂时只能使用普通连接 (HTTP)。");
    EXPECT_TRUE(screen->settingsPage()->secureQrNote()->isVisible());
    // A click on the disabled switch must change neither what it shows nor the stored choice,
    // which is still true below.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_TRUE(DesktopSettings::secureQrCode());

    QTest::mouseClick(screen->menuItem(2), Qt::LeftButton);
    EXPECT_EQ(screen->aboutPage()->caFingerprintLabel()->text(), "本机证书不可用");
    EXPECT_TRUE(screen->aboutPage()->copyFingerprintButton()->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecureSwitchWithoutTls,
    ::testing::Values(
        WithoutTlsCase{"BuiltWithout",
                       [](const fs::path&) { return std::unique_ptr<ServerCertificates>(); }},
        WithoutTlsCase{"AuthorityCannotBeMade",
                       [](const fs::path& config) -> std::unique_ptr<ServerCertificates> {
                           // A regular file takes the name of the authority's folder, so the
                           // folder can't be created. Unlike the first case, the provider gets an
                           // object here and not null, but the screen must look the same.
                           std::ofstream(config / "glideon") << "a file where the folder goes";
                           return std::make_unique<tls::LocalCertificates>(config / "glideon",
                                                                           "pc");
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// One host name and what must follow from it. secureUrlHost also picks the branch of checks in the
// test.
struct OutsideRangesCase {
    const char* name;
    const char* hostName;
    const char* secureUrlHost;  // nullptr: no https URL on this address
    const char* note;
};

void PrintTo(const OutsideRangesCase& row, std::ostream* out) {
    *out << row.name;
}

class SecureSwitchOutsideTheRanges : public HomeScreenTest,
                                     public ::testing::WithParamInterface<OutsideRangesCase> {};

// The only address lies outside the ranges the authority may vouch for: the plain code stays
// as it is; the secure one goes by the PC's .local name, or, without one, the switch is
// disabled and the note says why.
TEST_P(SecureSwitchOutsideTheRanges, UsesTheLocalNameOrSaysWhyThereIsNone) {
    const auto& row = GetParam();
    ASSERT_TRUE(DesktopSettings::setSecureQrCode(true));
    moveTo({{"eth0", {{true, "192.0.2.2", false}}}});
    makeCertificates = [this, &row] {
        return std::make_unique<tls::LocalCertificates>(config.path() / "glideon", row.hostName);
    };
    openGate();
    show();
    ASSERT_TRUE(waitUntilRunning());
    ASSERT_TRUE(waitForText(page().addressLabel(), "192.0.2.2"));
    // Waits for secureServed and not for a secure URL, because in the case without a usable name
    // that URL never comes although TLS is served.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.snapshot().secureServed; }, kWaitMs));
    const std::string tail = ":" + std::to_string(serverPort()) + "/web?key=" + key();

    QTest::mouseClick(screen->menuItem(1), Qt::LeftButton);
    ToggleSwitch* toggle = screen->settingsPage()->secureQrSwitch();
    EXPECT_EQ(screen->settingsPage()->secureQrNote()->text(), QString::fromUtf8(row.note));
    if (row.secureUrlHost != nullptr) {
        EXPECT_TRUE(toggle->isEnabled());
        EXPECT_TRUE(toggle->isOn());
        EXPECT_EQ(drawnUrl(), "https://" + std::string(row.secureUrlHost) + tail);
        // The settings page is in front here, so isVisible() would be false even for a badge that
        // is switched on.
        EXPECT_FALSE(page().secureBadge()->isHidden());
    } else {
        EXPECT_FALSE(toggle->isEnabled());
        EXPECT_FALSE(toggle->isOn());
        EXPECT_EQ(drawnUrl(), "http://192.0.2.2" + tail);
        EXPECT_TRUE(page().secureBadge()->isHidden());
        EXPECT_TRUE(DesktopSettings::secureQrCode());  // kept for an address that allows it
    }
}

// The two rows differ in one character. studio-pc is a valid host label and becomes
// studio-pc.local, while the underscore in studio_pc isn't allowed in host names, so no https URL
// remains. The notes must match word for word.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecureSwitchOutsideTheRanges,
    ::testing::Values(
        OutsideRangesCase{"WithALocalName", "studio-pc", "studio-pc.local",
                          "当前地址 192.0.2.2 不在本机证书可担保的局域网地址范围内，"
                          "二维码改用本机名称 studio-pc.local。手机首次打开时会提示证书不受信任，"
                          "可核对“关于软件”中的证书指纹后继续，或在手机上安装本机证书。"},
        OutsideRangesCase{"WithoutAUsableName", "studio_pc", nullptr,
                          "当前地址 192.0.2.2 不在本机证书可担保的局域网地址范围内，"
                          "无法使用安全连接，只能使用普通连接 (HTTP)。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeScreenTest, AboutPageShowsTheAuthorityFingerprintToCompareAndCopy) {
    makeCertificates = [this] { return localAuthority(); };
    openGate();
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.snapshot().caFingerprint.empty(); }, kWaitMs));
    QTest::mouseClick(screen->menuItem(2), Qt::LeftButton);
    AboutPage* about = screen->aboutPage();
    // Computed from the certificate file on disk, independently of the value the host passes to
    // the page.
    const std::string expected = testing::pemFingerprint(config.path() / "glideon" / "ca.crt");
    // 32 pairs of characters with 31 separators between them make 32 * 3 - 1 = 95.
    ASSERT_EQ(expected.size(), 32U * 3 - 1);
    // The label may break the fingerprint over lines. remove() works on the copy that text()
    // returns, so the label stays as it is.
    EXPECT_EQ(about->caFingerprintLabel()->text().remove(QLatin1Char('\n')).toStdString(),
              expected);
    EXPECT_TRUE(about->caFingerprintLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

    QSignalSpy shown(screen->snackBar(), &SnackBar::messageShown);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::mouseClick(about->copyFingerprintButton(), Qt::LeftButton);
    // The copied text must be the fingerprint in one piece, without the label's line breaks.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(screen->snackBar()->text(), "证书指纹已复制");
}

}  // namespace
}  // namespace glideon::gui
