/*
 * Sets up the fixed-size white frame with its shadow, and can place one in a page. centredIn()
 * gives the page a new layout, so the page must not have one already.
 */
#include "gui/components/card.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

namespace glideon::gui {

Card::Card(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("card"));
    setFixedSize(kWidth, kHeight);
    // The #card selector keeps this style off the child widgets.
    setStyleSheet(QStringLiteral("#card { background: white; border-radius: 16px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(15, 23, 42, 28));
    setGraphicsEffect(shadow);
}

Card* Card::centredIn(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(page);
    layout->addWidget(card, 0, Qt::AlignCenter);
    return card;
}

}  // namespace glideon::gui
