#pragma once

#include <QWidget>

class QTimer;

namespace glideon::gui {

// A turning arc that says "working on it" while it is shown.
class BusySpinner : public QWidget {
    Q_OBJECT

  public:
    explicit BusySpinner(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QTimer* timer_;
    int angle_ = 0;
};

}  // namespace glideon::gui
