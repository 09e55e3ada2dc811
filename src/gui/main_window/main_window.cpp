#include "gui/main_window/main_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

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
    if (preventClose_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace glideon::gui
