/*
 * Turns a text into a grid of modules and paints it. setText() encodes once per change and keeps
 * the grid; paintEvent() has render() draw it afresh at the screen's scale, and callers can use
 * render() for an image of their own. Until a non-empty text is set, the grid is empty and the
 * square plain white.
 */
#include "gui/components/qr_code_view.h"

#include <QPainter>
#include <cmath>

#include "qr/connection_qr_code.h"

namespace glideon::gui {
namespace {

// Draws the modules into `area`; each module's edges are rounded to whole device pixels so
// neighbours meet without gaps or overlaps.
void paintModules(QPainter& painter, const std::vector<std::vector<bool>>& modules,
                  const QRectF& area) {
    const auto count = static_cast<qreal>(modules.size());
    // Neighbours share one rounded edge. With 33 modules over 130 px from 10, edge 8 is 41.5, so
    // 42, and edge 9 is 45.45, so 45: that module is 3 px wide, the first one 4.
    const auto edge = [&](qreal origin, std::size_t index) {
        return std::round(origin + area.width() * static_cast<qreal>(index) / count);
    };
    for (std::size_t y = 0; y < modules.size(); ++y) {
        for (std::size_t x = 0; x < modules.size(); ++x) {
            if (modules[y][x]) {
                const qreal left = edge(area.left(), x);
                const qreal top = edge(area.top(), y);
                painter.fillRect(QRectF(left, top, edge(area.left(), x + 1) - left,
                                        edge(area.top(), y + 1) - top),
                                 Qt::black);
            }
        }
    }
}

}  // namespace

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSide, kSide);
}

void QrCodeView::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    const auto code = encodeConnectionQrCode(text.toStdString());
    const auto size = static_cast<std::size_t>(code.getSize());
    modules_.assign(size, std::vector<bool>(size, false));
    for (std::size_t y = 0; y < size; ++y) {
        for (std::size_t x = 0; x < size; ++x) {
            // Rows come first in modules_, whereas getModule() takes the column first.
            modules_[y][x] = code.getModule(static_cast<int>(x), static_cast<int>(y));
        }
    }
    update();
}

QImage QrCodeView::render(qreal scale) const {
    // An image needs whole pixels: scale 1.25 gives 187.5, rounded to 188.
    const int side = static_cast<int>(std::lround(kSide * scale));
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const qreal margin = kMargin * scale;
    paintModules(painter, modules_, QRectF(margin, margin, side - 2 * margin, side - 2 * margin));
    return image;
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal scale = devicePixelRatioF();
    QImage image = render(scale);
    // Marks the image as already scaled, so drawing it does not enlarge it again.
    image.setDevicePixelRatio(scale);
    painter.drawImage(QPointF(0, 0), image);
}

}  // namespace glideon::gui
