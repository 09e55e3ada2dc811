#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace glideon::gui::theme {

// The palette of the whole window: a blue primary family on a light ground.
inline const QColor kPrimary{0x25, 0x63, 0xEB};
inline const QColor kPrimaryDark{0x1D, 0x4E, 0xD8};
inline const QColor kTitleBar{0x0F, 0x17, 0x2A};
inline const QColor kContentGround{0xF1, 0xF5, 0xF9};
inline const QColor kText{0x0F, 0x17, 0x2A};
inline const QColor kMutedText{0x64, 0x74, 0x8B};
inline const QColor kOutline{0xE2, 0xE8, 0xF0};
inline const QColor kConnected{0x10, 0xB9, 0x81};
inline const QColor kDisconnected{0xEF, 0x44, 0x44};

inline constexpr char kFontFamily[] = "AlibabaPuHuiTi";

// The default font for every text: AlibabaPuHuiTi where installed, else the system's font.
QFont defaultFont(const QFont& systemFont);

// A font of the default family in `pixelSize` and `weight`.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// "#rrggbb" or "rgba(...)" for style sheets.
QString css(const QColor& color);

}  // namespace glideon::gui::theme
