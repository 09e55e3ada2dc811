/*
 * Paints a switch whose state and looks are kept apart: on_ changes at once in setOn(), while
 * knobPosition_ follows through the animation and drives the drawing. A click changes neither; it
 * only emits the wish for the opposite state.
 */
#include "gui/components/toggle_switch.h"

#include <QPainter>
#include <QVariantAnimation>

#include "gui/style/theme.h"

namespace glideon::gui {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent), animation_(new QVariantAnimation(this)) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    animation_->setDuration(140);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knobPosition_ = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { emit toggleRequested(!on_); });
}

void ToggleSwitch::setOn(bool on) {
    if (on == on_) {
        return;
    }
    on_ = on;
    animation_->stop();
    // Starting from where the knob is now lets a change in mid-flight turn back without a jump.
    animation_->setStartValue(knobPosition_);
    animation_->setEndValue(on ? 1.0 : 0.0);
    animation_->start();
}

QSize ToggleSwitch::sizeHint() const {
    return {46, 26};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor off(0xCB, 0xD5, 0xE1);
    QColor ground;
    // Blends the two colours by knob position: 0 gives `off`, 1 gives kPrimary, 0.5 the midpoint.
    ground.setRgbF(off.redF() + (theme::kPrimary.redF() - off.redF()) * knobPosition_,
                   off.greenF() + (theme::kPrimary.greenF() - off.greenF()) * knobPosition_,
                   off.blueF() + (theme::kPrimary.blueF() - off.blueF()) * knobPosition_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const qreal inset = 3;
    const qreal diameter = track.height() - 2 * inset;
    // In the 46 × 26 widget the track is 44 × 24, the knob 18 and the travel 44 - 6 - 18 = 20, so
    // the knob's left edge runs from 4 to 24.
    const qreal travel = track.width() - 2 * inset - diameter;
    const QRectF knob(track.left() + inset + travel * knobPosition_, track.top() + inset, diameter,
                      diameter);
    painter.setBrush(QColor(0, 0, 0, 30));
    painter.drawEllipse(knob.translated(0, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

}  // namespace glideon::gui
