#include "gui/main_window/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "core/log/debug_log.h"
#include "gui/services/system_tray_service.h"

namespace glideon::gui {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void MainWindow::setTitleBarHidden(bool hidden) {
    setWindowFlag(Qt::FramelessWindowHint, hidden);
}

void MainWindow::setHome(QWidget* home) {
    layout()->addWidget(home);
}

void bringToFront(QWidget& window) {
    if (window.isMinimized()) {
        window.showNormal();
    } else {
        window.show();
    }
    window.raise();
    window.activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (preventClose_ && SystemTrayService::canShowWindowAgain()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (preventClose_) {
        // No tray whose exit could end the program: closing the window ends it, so that no
        // invisible process keeps the port.
        debugLog("No system tray: closing the window ends the program");
        QCoreApplication::quit();
    }
}

}  // namespace glideon::gui
