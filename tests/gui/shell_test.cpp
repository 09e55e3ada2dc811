/*
 * Exercises the main window and the tray service with real Qt widgets on a platform that has no
 * system tray. The first test clicks the window's custom title bar and then runs a real event loop
 * to see a close request end it. The fixture after it hands a plain widget to the static tray
 * service, and its tests feed that service events by name, by menu action, by mouse and by the
 * icon's own signal. Results are read back from the window's visibility, the menu and the captured
 * log. As the service is static, its state would outlast a test, so set-up and tear-down bracket
 * each fixture test with setMainWindow and dispose.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "gui/components/custom_title_bar.h"
#include "gui/main_window/main_window.h"
#include "gui/services/system_tray_service.h"
#include "support/log_capture.h"

namespace glideon::gui {
namespace {

namespace fs = std::filesystem;

// Qt's offscreen platform has no system tray, like a stock GNOME desktop: nothing could show a
// hidden window again, so the close button minimises and a close request ends the program
// (which the tray's exit would otherwise do), leaving no invisible process behind.
TEST(MainWindowTest, WithoutATrayTheCloseButtonMinimisesAndClosingQuits) {
    // The expectations below hold only without a tray, so a platform that has one stops the test
    // here.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    MainWindow window;
    // Close prevention is on, so the close request at the end also shows that it does not keep a
    // program without a tray running.
    window.setPreventClose(true);
    window.setTitleBarHidden(true);
    auto* bar = new CustomTitleBar(&window);
    window.setHome(bar);
    window.resize(MainWindow::kWidth, MainWindow::kHeight);
    window.show();
    // Showing the window runs its layout, so the geometry checks below wait until it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));

    EXPECT_EQ(bar->height(), CustomTitleBar::kHeight);
    EXPECT_EQ(bar->closeButton()->size(), QSize(46, 32));
    EXPECT_EQ(bar->closeButton()->cursor().shape(), Qt::PointingHandCursor);
    // QRect::right() is left + width - 1: in a bar 500 wide, a button 46 wide at the edge starts
    // at 454 and reports 499.
    EXPECT_EQ(bar->closeButton()->geometry().right(), bar->width() - 1);  // at the right edge
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    // Qt counts a minimised window as visible, so it takes both checks to tell minimised from
    // hidden.
    EXPECT_TRUE(window.isVisible()) << "hidden with no tray to bring it back";
    EXPECT_TRUE(window.isMinimized());

    // What Alt+F4 and the taskbar's close ask for; the guard fails the test if nothing ends.
    QTimer guard;
    // If the close request ends nothing, this timer ends the loop with code 1 after ten seconds,
    // and the comparison with 0 fails instead of the test hanging.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    // Queued so that it runs inside exec(): asking Qt to exit before the loop has started has no
    // effect.
    QTimer::singleShot(0, [&window] { window.close(); });
    EXPECT_EQ(QApplication::exec(), 0) << "a close request did not end the program";
    EXPECT_FALSE(window.isVisible());
}

// The tray icon on the offscreen platform: the flag, the menu and the events, for real.
class SystemTrayServiceTest : public ::testing::Test {
  protected:
    // The process id in the folder name keeps test processes that run side by side apart. Only
    // "cwd" is made here; "exe" appears when a test touches a file in it.
    void SetUp() override {
        SystemTrayService::setMainWindow(&window);
        root = fs::temp_directory_path() / ("glideon-tray-" + std::to_string(::getpid()));
        fs::create_directories(root / "cwd");
    }
    // Runs before the fixture's members are destroyed, so the static service lets go of the window
    // while it still exists.
    void TearDown() override {
        SystemTrayService::dispose();
        SystemTrayService::setMainWindow(nullptr);
        fs::remove_all(root);
    }
    void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the next lookup.
        std::ofstream(file) << "icon";
    }
    // Both folders are passed in, so the choice does not depend on where the test binary lives or
    // is started from.
    QString chosen() {
        return SystemTrayService::_chooseIconPath(QString::fromStdString(root.string() + "/exe"),
                                                  QString::fromStdString(root.string() + "/cwd"));
    }

    QWidget window;
    fs::path root;
    testing::LogCapture log;
};

TEST_F(SystemTrayServiceTest, IconCandidatesInOrderThenTheFallback) {
    const std::string exe = root.string() + "/exe";
    // No icon exists yet in either folder: the fallback path is returned although there is no file
    // behind it.
    EXPECT_EQ(chosen().toStdString(), root.string() + "/cwd/assets/favicon.ico");
    EXPECT_EQ(log.lines().back(),
              "Using fallback icon path: " + root.string() + "/cwd/assets/favicon.ico");

    const std::string candidates[] = {
        exe + "/assets/favicon.ico",
        exe + "/resources/app_icon.ico",
        exe + "/data/glideon_assets/assets/logo.png",
        exe + "/data/glideon_assets/assets/favicon.ico",
    };
    // Each file added outranks the ones before it.
    for (const auto& candidate : candidates) {
        // Files from earlier passes stay in place. On the fourth pass all four exist, and the last
        // one must still win.
        touch(candidate);
        EXPECT_EQ(chosen().toStdString(), candidate);
        EXPECT_EQ(log.lines().back(), "Using icon: " + candidate);
    }
}

TEST_F(SystemTrayServiceTest, InitializeOnceThenEventsByName) {
    SystemTrayService::initialize();
    ASSERT_TRUE(SystemTrayService::isInitialized());
    EXPECT_EQ(log.count("系统托盘初始化成功"), 1);
    // Comparing the number of lines catches any output of the second call, not just a repeated
    // success message.
    const auto linesAfterFirst = log.lines().size();
    SystemTrayService::initialize();  // the second call does nothing at all
    EXPECT_EQ(log.lines().size(), linesAfterFirst);

    QMenu* menu = SystemTrayService::menu();
    ASSERT_NE(menu, nullptr);
    // The order matters to the other tests, which pick "显示窗口" as action 0 and "退出" as action 1.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "显示窗口");
    EXPECT_EQ(menu->actions()[1]->text(), "退出");

    // Hidden first, so that a visible window afterwards could only be the event's doing. A
    // double-click is logged and otherwise ignored.
    window.hide();
    SystemTrayService::_handleTrayEvent(QStringLiteral("double-click"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(log.lines().back(), "Tray event: double-click");

    SystemTrayService::_handleTrayEvent(QStringLiteral("click"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(log.lines().back(), "Tray event: click");

    window.hide();
    menu->actions()[0]->trigger();  // "显示窗口" does what a click does
    EXPECT_TRUE(window.isVisible());

    window.showMinimized();
    // A minimised window is already visible to Qt, so the click has to restore it as well as show
    // it.
    SystemTrayService::_handleTrayEvent(QStringLiteral("click"));
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(SystemTrayServiceTest, ExitRemovesTheIconAndEndsWithCodeZero) {
    SystemTrayService::initialize();
    ASSERT_TRUE(SystemTrayService::isInitialized());
    window.hide();
    // The menu is looked up when the timer fires, inside the loop, so the exit code chosen by the
    // action is what exec() returns.
    QTimer::singleShot(0, [] { SystemTrayService::menu()->actions()[1]->trigger(); });
    EXPECT_EQ(QApplication::exec(), 0);
    // By the time exec() returns, the exit has also disposed of the service, before TearDown does
    // so again.
    EXPECT_FALSE(SystemTrayService::isInitialized());
    EXPECT_EQ(SystemTrayService::menu(), nullptr);
}

// Choosing "退出" with the mouse: the menu and its action outlive the click and the signal
// that reports it to every receiver; the exit follows from the event loop.
TEST_F(SystemTrayServiceTest, ExitChosenWithTheMouseLeavesTheMenuAliveUntilTheClickIsHandled) {
    SystemTrayService::initialize();
    ASSERT_TRUE(SystemTrayService::isInitialized());
    // A QPointer turns null when its object is deleted, so the checks can ask about the menu and
    // action without touching freed memory.
    QPointer<QMenu> menu = SystemTrayService::menu();
    QPointer<QAction> exit = menu->actions()[1];
    bool laterReceiverRan = false;
    bool menuAliveThen = false;
    // Qt calls receivers in the order they were connected, so this one runs after those that
    // initialize() connected. It would be skipped if one of them deleted the action.
    QObject::connect(exit, &QAction::triggered, [&] {
        laterReceiverRan = true;
        menuAliveThen = !menu.isNull() && !exit.isNull();
    });
    QTimer::singleShot(0, [&] {
        // popup() returns at once, unlike exec(), so the click can follow in the same handler and
        // takes Qt's real mouse path through the menu.
        menu->popup(QPoint(200, 200));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(laterReceiverRan) << "the action was deleted while still emitting";
    EXPECT_TRUE(menuAliveThen);
    EXPECT_FALSE(SystemTrayService::isInitialized());
    // The menu is gone once the loop has ended: deletion is put off until after the click, not
    // left out.
    EXPECT_TRUE(menu.isNull());
}

// Qt's activation reasons, as the icon reports them, by their event names.
TEST_F(SystemTrayServiceTest, ActivationReasonsArriveAsEventNames) {
    SystemTrayService::initialize();
    ASSERT_TRUE(SystemTrayService::isInitialized());
    QSystemTrayIcon* icon = SystemTrayService::trayIcon();
    ASSERT_NE(icon, nullptr);
    QMenu* menu = SystemTrayService::menu();
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        const char* line;
        bool showsWindow;
        bool opensMenu;
    };
    const Case cases[] = {
        {QSystemTrayIcon::Trigger, "Tray event: click", true, false},
        {QSystemTrayIcon::Context, "Tray event: right-click", false, true},
        {QSystemTrayIcon::DoubleClick, "Tray event: double-click", false, false},
        {QSystemTrayIcon::MiddleClick, "Tray event: middle-click", false, false},
        {QSystemTrayIcon::Unknown, "Tray event: unknown", false, false},
    };
    for (const Case& testCase : cases) {
        // Both are reset for each row; otherwise the window shown by the click row would still be
        // visible in the right-click row.
        window.hide();
        menu->hide();
        // Signals are public member functions, so the test can emit the icon's signal itself where
        // no tray would.
        emit icon->activated(testCase.reason);
        EXPECT_EQ(log.lines().back(), testCase.line);
        EXPECT_EQ(window.isVisible(), testCase.showsWindow) << testCase.line;
        EXPECT_EQ(menu->isVisible(), testCase.opensMenu) << testCase.line;
    }
    menu->hide();
}

TEST_F(SystemTrayServiceTest, WithoutIconShowWindowAndDisposeDoNothing) {
    window.hide();
    SystemTrayService::_handleTrayEvent(QStringLiteral("click"));
    EXPECT_FALSE(window.isVisible());
    // No initialize() came before, so there is nothing to dispose of; TearDown then makes a second
    // such call.
    SystemTrayService::dispose();
    EXPECT_FALSE(SystemTrayService::isInitialized());
}

}  // namespace
}  // namespace glideon::gui
