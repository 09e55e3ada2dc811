#pragma once

#include <QWidget>

#include "core/connection/connection_snapshot.h"

class QLabel;
class QStackedWidget;

namespace glideon::gui {

class BusySpinner;
class QrCodeView;
class StatusDot;

// The connection card: the QR code of the connection URL (a spinner until the address is
// known), the address, the hint, the device count and the server status.
class ConnectionPage : public QWidget {
    Q_OBJECT

  public:
    explicit ConnectionPage(QWidget* parent = nullptr);

    // Draws the values of `snapshot`; `secure`: the code carries its https URL (when it has
    // one) instead of the plain one.
    void showSnapshot(const ConnectionSnapshot& snapshot, bool secure = false);

    QrCodeView* qrCodeView() const { return qrCode_; }
    BusySpinner* spinner() const { return spinner_; }
    QLabel* addressLabel() const { return address_; }
    QLabel* deviceCountLabel() const { return deviceCount_; }
    QLabel* statusWordLabel() const { return statusWord_; }
    StatusDot* statusDot() const { return dot_; }
    QLabel* secureBadge() const { return secureBadge_; }

  private:
    QWidget* _buildQRCodeView();

    QStackedWidget* codeArea_ = nullptr;
    QrCodeView* qrCode_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* deviceCount_ = nullptr;
    StatusDot* dot_ = nullptr;
    QLabel* statusWord_ = nullptr;
    QLabel* secureBadge_ = nullptr;
    QString shownUrl_;
};

// The round status light, 8 px across.
class StatusDot : public QWidget {
    Q_OBJECT

  public:
    explicit StatusDot(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
};

}  // namespace glideon::gui
