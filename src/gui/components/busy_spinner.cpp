/*
 * Paints a ring with a 100-degree arc on top, which a timer turns by repainting. The timer runs
 * only from a show event to the next hide event, so a hidden spinner asks for no repaints.
 */
#include "gui/components/busy_spinner.h"

#include <QPainter>
#include <QTimer>

#include "gui/style/theme.h"

namespace glideon::gui {

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Six degrees per 16 ms make a full turn in 60 ticks, about a second.
        angle_ = (angle_ + 6) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = 36;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(QPen(theme::kOutline, 4));
    painter.drawEllipse(circle);
    // The negated angle turns the arc clockwise as angle_ grows.
    painter.setPen(QPen(theme::kPrimary, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise.
    painter.drawArc(circle, -angle_ * 16, 100 * 16);
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

}  // namespace glideon::gui
