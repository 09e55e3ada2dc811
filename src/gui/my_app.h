#pragma once

#include <QString>

class QApplication;

namespace glideon::gui {

class ConnectionProviderHost;
class HomeScreen;
class MainWindow;

// The root of the user interface: the application's title and theme (blue primary family,
// the AlibabaPuHuiTi font family), the shared ConnectionProvider, and the home screen.
class MyApp {
  public:
    static constexpr char kTitle[] = "Glideon";

    // Builds the root inside `window`; the ConnectionProvider is made when the home screen
    // first asks for it.
    MyApp(QApplication& application, MainWindow& window, ConnectionProviderHost& connection);

    HomeScreen* home() const { return home_; }

  private:
    static void _applyTheme(QApplication& application);

    HomeScreen* home_ = nullptr;
};

}  // namespace glideon::gui
