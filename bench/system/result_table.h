#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace glideon::bench {

// The one table the benchmark prints: each measure for `glideon --headless`, the desktop app
// and the reference it is compared with, and the ratios Glideon / reference (left out where a
// ratio means nothing, as for counts).
class ResultTable {
  public:
    void add(std::string measure, std::optional<double> headless, std::optional<double> desktop,
             std::optional<double> reference, int decimals = 0, bool withRatio = true);
    void print(std::FILE* out) const;

  private:
    struct Row {
        std::string measure;
        std::string headless;
        std::string desktop;
        std::string reference;
        std::string headlessRatio;
        std::string desktopRatio;
    };
    std::vector<Row> rows_;
};

}  // namespace glideon::bench
