/*
 * Covers the two terminal-facing pieces of the app: the QR code drawn with half blocks, and the
 * command line parser. The drawing is decoded back into modules and compared with a code built
 * directly by qrcodegen, so the test does not depend on the drawing's colour codes.
 */
#include <gtest/gtest.h>

#include <qrcodegen/qrcodegen.hpp>

#include "app/command_line.h"
#include "app/terminal_qr.h"

namespace glideon {
namespace {

// Reads the half-block drawing back into modules (true = dark), quiet zone included.
std::vector<std::vector<bool>> decodeHalfBlocks(const std::string& drawing) {
    std::vector<std::vector<bool>> rows;
    std::size_t start = 0;
    while (start < drawing.size()) {
        const auto end = drawing.find('\n', start);
        std::string line = drawing.substr(start, end - start);
        // Relies on each line of the drawing, the last one included, ending in a newline.
        start = end + 1;
        // The first 'm' closes the opening colour sequence and the last reset sequence ends the
        // row, so only the glyphs between them are kept.
        const auto open = line.find('m');
        const auto close = line.rfind("\x1b[0m");
        line = line.substr(open + 1, close - open - 1);
        std::vector<bool> upper;
        std::vector<bool> lower;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                upper.push_back(false);
                lower.push_back(false);
                i += 1;
                continue;
            }
            // The block glyphs take three bytes each in UTF-8 and a space takes one, hence the two
            // step widths.
            const std::string glyph = line.substr(i, 3);
            // A full block darkens both halves, U+2580 the upper and U+2584 the lower, so one text
            // line yields two rows of modules.
            upper.push_back(glyph == "\u2588" || glyph == "\u2580");
            lower.push_back(glyph == "\u2588" || glyph == "\u2584");
            i += 3;
        }
        rows.push_back(upper);
        rows.push_back(lower);
    }
    return rows;
}

TEST(TerminalQrCode, DrawsExactlyTheModulesOfALevelLCode) {
    const std::string url = "http://192.168.1.23:8080/web?key=0d4704a3";
    const auto modules = decodeHalfBlocks(renderTerminalQrCode(url));
    // Level L, smallest version, no boosted level.
    const auto expected =
        qrcodegen::QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(url.c_str()),
                                          qrcodegen::QrCode::Ecc::LOW, 1, 40, -1, false);
    const int quiet = 2;
    const int size = expected.getSize();
    // At least, not equal: QR sizes are odd, so a size of 29 with its quiet zone makes 33 rows,
    // which need 17 text lines and decode to 34.
    ASSERT_GE(modules.size(), static_cast<std::size_t>(size + 2 * quiet));
    for (int y = -quiet; y < size + quiet; ++y) {
        const auto& row = modules[static_cast<std::size_t>(y + quiet)];
        ASSERT_EQ(row.size(), static_cast<std::size_t>(size + 2 * quiet));
        for (int x = -quiet; x < size + quiet; ++x) {
            // The bounds are tested first, so the whole quiet zone is expected to be light.
            const bool dark = x >= 0 && y >= 0 && x < size && y < size && expected.getModule(x, y);
            EXPECT_EQ(row[static_cast<std::size_t>(x + quiet)], dark) << x << "," << y;
        }
    }
}

TEST(CommandLine, ParsesTheStableOptions) {
    EXPECT_EQ(parseCommandLine({}).options->frontEnd, FrontEnd::Desktop);
    EXPECT_EQ(parseCommandLine({"--headless"}).options->frontEnd, FrontEnd::Headless);
    EXPECT_TRUE(parseCommandLine({"--help"}).options->showHelp);
    EXPECT_TRUE(parseCommandLine({"--version"}).options->showVersion);
    // One unknown option voids the whole result, even after a valid one, and the error names the
    // offending argument.
    const auto unknown = parseCommandLine({"--headless", "--port=9"});
    EXPECT_FALSE(unknown.options.has_value());
    EXPECT_EQ(unknown.error, "unknown option '--port=9'");
}

}  // namespace
}  // namespace glideon
