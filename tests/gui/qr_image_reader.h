#pragma once

#include <QImage>
#include <cmath>
#include <optional>
#include <string>

#include "support/qr_gray_decoder.h"

namespace glideon::testing {

// Decodes the QR code in `image` with zbar.
inline std::optional<std::string> decodeQrImage(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    std::string pixels;
    for (int y = 0; y < gray.height(); ++y) {
        pixels.append(reinterpret_cast<const char*>(gray.constScanLine(y)),
                      static_cast<std::size_t>(gray.width()));
    }
    return decodeQrGray(static_cast<unsigned>(gray.width()), static_cast<unsigned>(gray.height()),
                        pixels);
}

// What the drawing itself says about the code inside a `margin`-px white border.
struct QrGrid {
    int modules = 0;        // modules per side, from the finder pattern's width
    char errorLevel = '?';  // from the format information next to the top-left finder
};

inline QrGrid readQrGrid(const QImage& image, int margin) {
    const auto dark = [&](double x, double y) {
        return qGray(image.pixel(static_cast<int>(x), static_cast<int>(y))) < 128;
    };
    const int side = image.width() - 2 * margin;
    // The finder's top row is 7 dark modules in one run.
    int run = 0;
    while (dark(margin + run, margin + 1)) {
        ++run;
    }
    QrGrid grid;
    grid.modules = static_cast<int>(std::lround(side / (run / 7.0)));
    const double module = static_cast<double>(side) / grid.modules;
    const auto moduleDark = [&](int x, int y) {
        return dark(margin + (x + 0.5) * module, margin + (y + 0.5) * module);
    };
    // Format bits 14 and 13 sit at (0, 8) and (1, 8), masked with 0b10; L=01 M=00 Q=11 H=10.
    const int level = ((moduleDark(0, 8) ? 2 : 0) | (moduleDark(1, 8) ? 1 : 0)) ^ 2;
    grid.errorLevel = "MLHQ"[level];
    return grid;
}

}  // namespace glideon::testing
