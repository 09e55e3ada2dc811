#include "app/desktop_app.h"

#include <QApplication>

#include "core/log/debug_log.h"
#include "core/loop/core_loop.h"
#include "core/services/control_services.h"
#include "gui/core_bridge/connection_provider_host.h"
#include "gui/main_window/main_window.h"
#include "gui/my_app.h"
#include "gui/platform/window_system.h"
#include "gui/screens/home_screen/home_screen.h"
#include "gui/services/system_tray_service.h"

namespace glideon {

int runDesktopApp(int argc, char** argv, std::unique_ptr<platform::InstanceClaim> claim) {
    using namespace gui;
    // 1. The toolkit, on the session's own window system. Hiding the window must not end the
    // program: the tray's exit does, or, where the desktop has no tray, closing the window.
    chooseWindowSystem();
    QApplication application(argc, argv);
    debugLog("Window system: " + QGuiApplication::platformName().toStdString());
    QApplication::setQuitOnLastWindowClosed(false);

    // 2.-6. The window: prevent-close, size, position, no system title bar.
    MainWindow window;
    window.setPreventClose(true);
    window.resize(MainWindow::kWidth, MainWindow::kHeight);
    window.move(MainWindow::kLeft, MainWindow::kTop);
    window.setTitleBarHidden(true);

    // 7. The tray icon; start-up goes on without it when that fails.
    SystemTrayService::setMainWindow(&window);
    SystemTrayService::initialize();

    // 8. Show the window.
    window.show();

    // 9. The user interface, with the ConnectionProvider (on the core's own loop) above it.
    CoreLoop coreLoop;
    // Every handler is in the dispatcher's table before the server can accept a client.
    coreLoop.runAndWait([&coreLoop] { startControlServices(coreLoop.context()); });
    ConnectionProviderHost connection(coreLoop);
    MyApp root(application, window, connection);

    // A later start of Glideon: its request arrives on the core loop and is carried out on
    // Qt's thread.
    if (claim) {
        coreLoop.runAndWait([&] {
            claim->listen(coreLoop.context().get_executor(), [&](platform::InstanceRequest r) {
                if (r == platform::InstanceRequest::quit) {
                    QMetaObject::invokeMethod(
                        &application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
                } else {
                    QMetaObject::invokeMethod(
                        &window, [&window] { bringToFront(window); }, Qt::QueuedConnection);
                }
            });
        });
    }

    const int exitCode = QApplication::exec();
    delete root.home();  // the home screen's teardown removes the tray icon
    // The server and its clients go before the handlers: a frame that still arrives must find
    // its handler, not an emptied table.
    connection.shutdown();
    coreLoop.runAndWait([&claim] {
        claim.reset();
        stopControlServices();
    });
    return exitCode;
}

}  // namespace glideon
