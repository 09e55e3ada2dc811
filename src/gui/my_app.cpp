/*
 * Gives the whole application its look and puts the home screen into the main window. The
 * constructor sets names, style, palette and font before it creates the home screen, so the
 * widgets are built under the final theme. The screen keeps a reference to the connection host,
 * which must therefore outlive it.
 */
#include "gui/my_app.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "gui/main_window/main_window.h"
#include "gui/screens/home_screen/home_screen.h"
#include "gui/style/theme.h"

#ifndef GLIDEON_VERSION
#error "GLIDEON_VERSION is set by the build"
#endif
#ifndef GLIDEON_CONTACT_EMAIL
#error "GLIDEON_CONTACT_EMAIL is set by the build"
#endif

namespace glideon::gui {

MyApp::MyApp(QApplication& application, MainWindow& window, ConnectionProviderHost& connection) {
    _applyTheme(application);
    window.setWindowTitle(QString::fromLatin1(kTitle));
    // The window is the screen's Qt parent and would delete it, but runDesktopApp deletes it
    // earlier, before it shuts the connection down.
    home_ = new HomeScreen(connection, QStringLiteral(GLIDEON_VERSION),
                           QStringLiteral(GLIDEON_CONTACT_EMAIL), &window);
    window.setHome(home_);
}

void MyApp::_applyTheme(QApplication& application) {
    application.setApplicationName(QString::fromLatin1(kTitle));
    application.setApplicationDisplayName(QString::fromLatin1(kTitle));
    // One look on every platform; the blue family marks selection and focus.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Read after the style change; roles not set below keep the values found here.
    QPalette palette = application.palette();
    palette.setColor(QPalette::Highlight, theme::kPrimary);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, theme::kPrimary);
    palette.setColor(QPalette::Window, theme::kContentGround);
    palette.setColor(QPalette::WindowText, theme::kText);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, theme::kText);
    palette.setColor(QPalette::ToolTipBase, theme::kTitleBar);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    application.setPalette(palette);
    application.setFont(theme::defaultFont(QApplication::font()));
}

}  // namespace glideon::gui
