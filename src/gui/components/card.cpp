#include "gui/components/card.h"

#include <QGraphicsDropShadowEffect>

namespace glideon::gui {

Card::Card(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("card"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(QStringLiteral("#card { background: white; border-radius: 16px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(15, 23, 42, 28));
    setGraphicsEffect(shadow);
}

}  // namespace glideon::gui
