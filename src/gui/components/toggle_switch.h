#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace glideon::gui {

// A two-state switch that only shows a state: a tap asks for the other position through
// toggleRequested(), and the switch moves when its owner calls setOn().
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

  public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);

    QSize sizeHint() const override;

  signals:
    void toggleRequested(bool value);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool on_ = false;
    qreal knobPosition_ = 0;  // 0 off .. 1 on
    QVariantAnimation* animation_;
};

}  // namespace glideon::gui
