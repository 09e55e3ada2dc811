/*
 * Turns figures into text as they are added and prints them as a Markdown table. add formats each
 * value and works out both ratios from the unrounded numbers, so print handles nothing but
 * strings. print passes over the rows twice, first to find the widest cell of each column and then
 * to write them, which keeps the columns aligned.
 */
#include "system/result_table.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace glideon::bench {

namespace {

// 1234567.8 -> "1,234,568" (decimals 0), with thousands separated for reading.
std::string formatted(std::optional<double> value, int decimals) {
    if (!value) {
        return "-";
    }
    char digits[64];
    // Formats without the sign, which would count as a digit below and turn -123456 into
    // "-,123,456".
    std::snprintf(digits, sizeof digits, "%.*f", decimals, std::abs(*value));
    const std::string plain(digits);
    const auto point = plain.find('.');
    const std::size_t whole = point == std::string::npos ? plain.size() : point;
    std::string text = *value < 0 ? "-" : "";
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // A comma goes where the whole digits still to come are a multiple of three: "1234568" has
        // 7, so at i = 1 and i = 4. Decimals are left alone.
        if (i > 0 && i < whole && (whole - i) % 3 == 0) {
            text.push_back(',');
        }
        text.push_back(plain[i]);
    }
    return text;
}

// 300 against 200 gives "1.50"; a missing figure or a zero reference gives "-".
std::string ratio(std::optional<double> value, std::optional<double> reference) {
    if (!value || !reference || *reference == 0) {
        return "-";
    }
    return formatted(*value / *reference, 2);
}

}  // namespace

void ResultTable::add(std::string measure, std::optional<double> headless,
                      std::optional<double> desktop, std::optional<double> reference, int decimals,
                      bool withRatio) {
    rows_.push_back({std::move(measure), formatted(headless, decimals),
                     formatted(desktop, decimals), formatted(reference, decimals),
                     withRatio ? ratio(headless, reference) : "-",
                     withRatio ? ratio(desktop, reference) : "-"});
}

void ResultTable::print(std::FILE* out) const {
    const Row header{"measure",   "headless",     "desktop app",
                     "reference", "headless/ref", "desktop/ref"};
    std::array<std::size_t, 6> widths{};
    const auto fields = [](const Row& row) {
        return std::array<const std::string*, 6>{&row.measure,       &row.headless,
                                                 &row.desktop,       &row.reference,
                                                 &row.headlessRatio, &row.desktopRatio};
    };
    // The header takes part, so a column is at least as wide as its title.
    std::vector<const Row*> all{&header};
    for (const Row& row : rows_) {
        all.push_back(&row);
    }
    for (const Row* row : all) {
        for (std::size_t i = 0; i < 6; ++i) {
            widths[i] = std::max(widths[i], fields(*row)[i]->size());
        }
    }
    const auto line = [&](const Row& row) {
        const auto cells = fields(row);
        // The measure left-aligned, figures right-aligned.
        std::fprintf(out, "| %-*s |", static_cast<int>(widths[0]), cells[0]->c_str());
        for (std::size_t i = 1; i < 6; ++i) {
            std::fprintf(out, " %*s |", static_cast<int>(widths[i]), cells[i]->c_str());
        }
        std::fprintf(out, "\n");
    };
    line(header);
    std::fprintf(out, "|%s|", std::string(widths[0] + 2, '-').c_str());
    for (std::size_t i = 1; i < 6; ++i) {
        // One dash fewer than the first column's rule, as the colon that asks for right alignment
        // fills the last place.
        std::fprintf(out, "%s:|", std::string(widths[i] + 1, '-').c_str());
    }
    std::fprintf(out, "\n");
    for (const Row& row : rows_) {
        line(row);
    }
}

}  // namespace glideon::bench
