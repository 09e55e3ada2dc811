/*
 * Takes a picture of a whole X screen and looks for a QR code in it. readScreenQrCode opens a
 * connection of its own for each call, copies the root window, reduces it to one grey byte per
 * pixel, row by row, and hands that to the decoder. It gives nothing when the display or the image
 * cannot be had, so a caller can simply try again later.
 */
#include "system/screen_qr_code.h"

#include <memory>

#include "support/qr_gray_decoder.h"

// Xlib's macros (None, Bool, Status) clash with other headers: it comes last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace glideon::bench {

namespace {

// XDestroyImage is a macro, so it cannot be given to unique_ptr as a function.
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

}  // namespace

std::optional<std::string> readScreenQrCode(const std::string& display) {
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(display.c_str()),
                                                                 XCloseDisplay);
    if (!connection) {
        return std::nullopt;
    }
    const int screen = DefaultScreen(connection.get());
    const auto width = static_cast<unsigned>(DisplayWidth(connection.get(), screen));
    const auto height = static_cast<unsigned>(DisplayHeight(connection.get(), screen));
    const std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(connection.get(), RootWindow(connection.get(), screen), 0, 0, width, height,
                  AllPlanes, ZPixmap));
    if (!image) {
        return std::nullopt;
    }
    std::string gray;
    gray.reserve(static_cast<std::size_t>(width) * height);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned long pixel =
                XGetPixel(image.get(), static_cast<int>(x), static_cast<int>(y));
            const auto red = (pixel >> 16) & 0xff;
            const auto green = (pixel >> 8) & 0xff;
            const auto blue = pixel & 0xff;
            // The weights add up to 100, so white stays 255.
            gray.push_back(static_cast<char>((red * 30 + green * 59 + blue * 11) / 100));
        }
    }
    return testing::decodeQrGray(width, height, gray);
}

}  // namespace glideon::bench
