/*
 * Runs the notification-area icon and its menu as static state shared by the whole program.
 * initialize() builds the icon, then the menu, then connects the icon's activations, which pass
 * through _eventName and _handleTrayEvent to _showWindow or the menu popup. The window is only
 * borrowed through setMainWindow, while the icon and the menu have no parent and are deleted here.
 * The exit entry goes through _exitApplication, which calls dispose() before it ends the event
 * loop.
 */
#include "gui/services/system_tray_service.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QWidget>
#include <array>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/log/debug_log.h"
#include "gui/main_window/main_window.h"

#ifndef GLIDEON_BUNDLE_FOLDER
#error "GLIDEON_BUNDLE_FOLDER names the packaged-asset folder under data/"
#endif

namespace glideon::gui {

QSystemTrayIcon* SystemTrayService::_systemTray = nullptr;
QMenu* SystemTrayService::_menu = nullptr;
QWidget* SystemTrayService::_window = nullptr;
bool SystemTrayService::_isInitialized = false;

void SystemTrayService::setMainWindow(QWidget* window) {
    _window = window;
}

void SystemTrayService::initialize() {
    if (_isInitialized) {
        return;
    }
    try {
        // The throw lands in the catch below, which logs it and leaves _isInitialized false, so a
        // later call can try again.
        if (QCoreApplication::instance() == nullptr) {
            throw std::runtime_error("the window system is not ready");
        }
        delete _systemTray;  // left from an attempt that failed half-way
        _systemTray = new QSystemTrayIcon();
        _systemTray->setIcon(QIcon(_getIconPath()));
        _systemTray->setToolTip(QString());
        _setupSystemTrayMenu();
        QObject::connect(
            _systemTray, &QSystemTrayIcon::activated,
            [](QSystemTrayIcon::ActivationReason reason) { _handleTrayEvent(_eventName(reason)); });
        _systemTray->show();
        // Set only after every step has succeeded. After a failure half-way the next attempt
        // replaces the old icon above and the old menu in _setupSystemTrayMenu.
        _isInitialized = true;
        debugLog("系统托盘初始化成功");
    } catch (const std::exception& error) {
        debugLog(std::string("Error initializing system tray: ") + error.what());
    }
}

void SystemTrayService::dispose() {
    if (!_isInitialized) {
        return;
    }
    _systemTray->hide();
    delete _systemTray;
    // The pointers are cleared because initialize() and _setupSystemTrayMenu delete whatever they
    // still hold; a stale one would be freed twice on a new start.
    _systemTray = nullptr;
    delete _menu;
    _menu = nullptr;
    _isInitialized = false;
}

bool SystemTrayService::canShowWindowAgain() {
    // The tray is asked on each call, since a desktop's tray can come or go while the program
    // runs.
    return _isInitialized && QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayService::_showWindow() {
    // Does nothing before initialize() has succeeded, after dispose(), or while no window is set.
    if (!_isInitialized || _window == nullptr) {
        return;
    }
    bringToFront(*_window);
}

QString SystemTrayService::_eventName(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return QStringLiteral("click");
        case QSystemTrayIcon::Context:
            return QStringLiteral("right-click");
        case QSystemTrayIcon::DoubleClick:
            return QStringLiteral("double-click");
        case QSystemTrayIcon::MiddleClick:
            return QStringLiteral("middle-click");
        case QSystemTrayIcon::Unknown:
            break;
    }
    return QStringLiteral("unknown");
}

void SystemTrayService::_handleTrayEvent(const QString& eventName) {
    debugLog("Tray event: " + eventName.toStdString());
    if (eventName == QLatin1String("click")) {
        _showWindow();
    } else if (eventName == QLatin1String("right-click")) {
        // Where the tray itself already opened the menu, it is not opened twice.
        if (_menu != nullptr && !_menu->isVisible()) {
            _menu->popup(QCursor::pos());
        }
    }
}

void SystemTrayService::_exitApplication() {
    // The icon and menu go while the application object still exists; exit(0) then only tells the
    // event loop to return, with 0 as its result.
    dispose();
    QCoreApplication::exit(0);
}

QString SystemTrayService::_getIconPath() {
    return _chooseIconPath(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

QString SystemTrayService::_chooseIconPath(const QString& executableDir, const QString& cwd) {
    const QString bundle = QStringLiteral("/data/" GLIDEON_BUNDLE_FOLDER "/assets/");
    // The first existing candidate wins, so the order is the preference: with both logo.png and
    // resources/app_icon.ico present, logo.png is taken.
    const std::array candidates{
        executableDir + bundle + QStringLiteral("favicon.ico"),
        executableDir + bundle + QStringLiteral("logo.png"),
        executableDir + QStringLiteral("/resources/app_icon.ico"),
        executableDir + QStringLiteral("/assets/favicon.ico"),
    };
    for (const QString& candidate : candidates) {
        // A file that is simply absent gives false with no error set. An error means the check
        // itself failed, and the throw then ends this attempt of initialize().
        std::error_code error;
        const bool exists = std::filesystem::exists(candidate.toStdU16String(), error);
        if (error) {
            throw std::runtime_error("Cannot check existence of file: " + candidate.toStdString());
        }
        if (exists) {
            debugLog("Using icon: " + candidate.toStdString());
            return candidate;
        }
    }
    // Returned without an existence check, so the caller gets a path even when no candidate was
    // found.
    const QString fallback = cwd + QStringLiteral("/assets/favicon.ico");
    debugLog("Using fallback icon path: " + fallback.toStdString());
    return fallback;
}

void SystemTrayService::_setupSystemTrayMenu() {
    delete _menu;
    _menu = new QMenu();
    QAction* show = _menu->addAction(QStringLiteral("显示窗口"));
    QObject::connect(show, &QAction::triggered, [] { _showWindow(); });
    QAction* exit = _menu->addAction(QStringLiteral("退出"));
    // Queued: the exit deletes this menu and action, which must not happen while the action is
    // still emitting (and the menu still handling the click that chose it).
    QObject::connect(
        exit, &QAction::triggered, QCoreApplication::instance(), [] { _exitApplication(); },
        Qt::QueuedConnection);
    // setContextMenu does not take ownership of the menu, which is why dispose() deletes it
    // separately.
    _systemTray->setContextMenu(_menu);
}

}  // namespace glideon::gui
