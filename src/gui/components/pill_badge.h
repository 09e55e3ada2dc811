#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace glideon::gui {

// A short text in a thin outline with round ends, in one colour: the version on the about
// page, the "HTTPS" mark beside the address.
QLabel* makePillBadge(const QString& text, const QString& objectName, const QFont& font,
                      const QColor& color, int height, int sidePadding, QWidget* parent);

}  // namespace glideon::gui
