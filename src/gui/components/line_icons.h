#pragma once

#include <QColor>
#include <QPixmap>

namespace glideon::gui::icons {

// Small line icons drawn at `size` logical pixels for a screen of `scale` device pixels each.
QPixmap mail(int size, const QColor& color, qreal scale);
QPixmap copy(int size, const QColor& color, qreal scale);

// The application logo ("assets/logo.png") at `size` with corners of `radius`.
QPixmap roundedLogo(int size, int radius, qreal scale);

}  // namespace glideon::gui::icons
