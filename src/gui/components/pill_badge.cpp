/*
 * Creates a label whose style sheet draws a one-pixel outline with round ends.
 */
#include "gui/components/pill_badge.h"

#include "gui/style/theme.h"

namespace glideon::gui {

QLabel* makePillBadge(const QString& text, const QString& objectName, const QFont& font,
                      const QColor& color, int height, int sidePadding, QWidget* parent) {
    auto* badge = new QLabel(text, parent);
    badge->setObjectName(objectName);
    badge->setFont(font);
    badge->setAlignment(Qt::AlignCenter);
    // The object name is also the selector, so it must be a valid style sheet identifier. Half the
    // height as radius, such as 12 for 24, rounds the ends.
    badge->setStyleSheet(QStringLiteral("#%1 { color: %2; background: transparent;"
                                        " border: 1px solid %2; border-radius: %3px;"
                                        " padding: 0px %4px; }")
                             .arg(objectName, theme::css(color))
                             .arg(height / 2)
                             .arg(sidePadding));
    badge->setFixedHeight(height);
    return badge;
}

}  // namespace glideon::gui
