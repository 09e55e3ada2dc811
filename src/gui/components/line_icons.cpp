/*
 * Paints small pixmaps for a given device pixel ratio. mail() and copy() supply only the strokes,
 * while drawn() sets up the pixmap, the painter and the grid they share. roundedLogo() sets up its
 * own, because it works in logical pixels and scales an image.
 */
#include "gui/components/line_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "core/assets/asset_bundle.h"

namespace glideon::gui::icons {
namespace {

QPixmap drawn(int size, qreal scale, const std::function<void(QPainter&)>& draw) {
    // Size 24 at scale 1.5 allocates 36 × 36 device pixels; the ratio set next lets the painter go
    // on counting 24 logical ones.
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);  // icons are drawn on a 24-unit grid
    draw(painter);
    return pixmap;
}

QPen stroke(const QColor& color) {
    return QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

QPixmap mail(int size, const QColor& color, qreal scale) {
    return drawn(size, scale, [&](QPainter& painter) {
        painter.setPen(stroke(color));
        painter.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2.5, 2.5);
        QPainterPath flap;
        flap.moveTo(3.8, 7);
        flap.lineTo(12, 13);
        flap.lineTo(20.2, 7);
        painter.drawPath(flap);
    });
}

QPixmap copy(int size, const QColor& color, qreal scale) {
    return drawn(size, scale, [&](QPainter& painter) {
        painter.setPen(stroke(color));
        painter.drawRoundedRect(QRectF(8.5, 8.5, 12, 12), 2.5, 2.5);
        QPainterPath back;
        // The sheet behind, left open where the front one covers it. Arc angles count
        // counter-clockwise from three o'clock, so 270 with a sweep of -90 runs from the bottom
        // (5, 15.5) to the left side (3.5, 14).
        back.moveTo(5.5, 15.5);
        back.lineTo(5, 15.5);
        back.arcTo(QRectF(3.5, 12.5, 3, 3), 270, -90);
        back.lineTo(3.5, 6);
        back.arcTo(QRectF(3.5, 3.5, 5, 5), 180, -90);
        back.lineTo(13, 3.5);
        back.arcTo(QRectF(10.5, 3.5, 5, 5), 90, -90);
        back.lineTo(15.5, 5.5);
        painter.drawPath(back);
    });
}

QPixmap roundedLogo(int size, int radius, qreal scale) {
    QPixmap source;
    // A missing or undecodable logo leaves `source` null; nothing is drawn then and the result is
    // transparent.
    if (const auto bytes = findAsset(embeddedAssets(), "assets/logo.png")) {
        source.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                            static_cast<uint>(bytes->size()), "PNG");
    }
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(QRectF(0, 0, size, size), source, QRectF(source.rect()));
    return pixmap;
}

}  // namespace glideon::gui::icons
