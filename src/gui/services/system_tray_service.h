#pragma once

#include <QString>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

namespace glideon::gui {

// The icon in the notification area: the way back to a hidden window ("显示窗口", or a left
// click) and the only way to end the program ("退出").
class SystemTrayService {
  public:
    // The window that "显示窗口" and a left click bring back. Set before initialize().
    static void setMainWindow(QWidget* window);

    // Creates the icon, its menu and its event handler once; never lets an error escape.
    static void initialize();
    // Removes the icon if it exists.
    static void dispose();

    static bool isInitialized() { return _isInitialized; }
    // Whether a hidden window can be brought back: the icon exists and a tray shows it.
    static bool canShowWindowAgain();

    // The actions, reachable for tests of the icon's behaviour.
    static void _showWindow();
    static void _handleTrayEvent(const QString& eventName);
    static void _exitApplication();
    static QString _getIconPath();
    // The icon choice for an executable in `executableDir` and a working directory `cwd`.
    static QString _chooseIconPath(const QString& executableDir, const QString& cwd);
    static QMenu* menu() { return _menu; }
    static QSystemTrayIcon* trayIcon() { return _systemTray; }

  private:
    static void _setupSystemTrayMenu();
    static QString _eventName(QSystemTrayIcon::ActivationReason reason);

    static QSystemTrayIcon* _systemTray;
    static QMenu* _menu;
    static QWidget* _window;
    static bool _isInitialized;
};

}  // namespace glideon::gui
