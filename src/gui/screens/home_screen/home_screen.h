#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QStackedWidget;

namespace glideon::gui {

class AboutPage;
class ConnectionPage;
class ConnectionProviderHost;
class SettingsPage;
class SnackBar;

// The only screen: the title bar, the blue sidebar with its three entries, and the content
// area with the connection, settings or about page. Coming up, it reads the start-with-login
// state and the kept choice of the secure QR code, makes a second attempt at the tray icon,
// creates the ConnectionProvider and starts the server once.
class HomeScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSidebarWidth = 180;

    HomeScreen(ConnectionProviderHost& connection, QString version, QString contactEmail,
               QWidget* parent = nullptr);
    ~HomeScreen() override;

    int selectedIndex() const { return _selectedIndex; }
    bool autoStartEnabled() const { return _autoStartEnabled; }
    // The user's choice of the https URL for the QR code (in effect while https is available).
    bool secureQrEnabled() const { return _secureQrEnabled; }
    QPushButton* menuItem(int index) const;
    ConnectionPage* connectionPage() const { return connectionPage_; }
    SettingsPage* settingsPage() const { return settingsPage_; }
    AboutPage* aboutPage() const { return aboutPage_; }
    SnackBar* snackBar() const { return snackBar_; }
    QWidget* currentPage() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void _initState();
    QWidget* _buildSidebar();
    QPushButton* _buildMenuItem(int index, const QString& title);
    QWidget* _buildContent();
    QWidget* _buildConnectionPage();
    QWidget* _buildSettingsPage();
    QWidget* _buildAboutPage();
    void _checkAutoStartStatus();
    void _toggleAutoStart(bool value);
    void _toggleSecureQr(bool value);
    void _showConnectionState();
    void _initializeSystemTray();
    void _copyContactEmail();
    void _copyCaFingerprint();
    void select(int index);
    void redraw();

    ConnectionProviderHost& connection_;
    QString version_;
    QString contactEmail_;
    int _selectedIndex = 0;
    bool _autoStartEnabled = false;
    bool _secureQrEnabled = false;
    bool serverStarted_ = false;

    QList<QPushButton*> menuItems_;
    QStackedWidget* pages_ = nullptr;
    ConnectionPage* connectionPage_ = nullptr;
    SettingsPage* settingsPage_ = nullptr;
    AboutPage* aboutPage_ = nullptr;
    SnackBar* snackBar_ = nullptr;
};

}  // namespace glideon::gui
