#include "gui/style/theme.h"

#include <QApplication>
#include <QStringList>

namespace glideon::gui::theme {

QFont defaultFont(const QFont& systemFont) {
    QFont font = systemFont;
    // Families are tried in order, so a missing AlibabaPuHuiTi falls back to the system font.
    font.setFamilies(QStringList{kFontFamily, systemFont.family()});
    return font;
}

QFont font(int pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QString css(const QColor& color) {
    if (color.alpha() == 255) {
        return color.name(QColor::HexRgb);
    }
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

}  // namespace glideon::gui::theme
