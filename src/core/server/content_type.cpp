/*
 * Maps the end of an asset's name to its content type by scanning a small constant table.
 */
#include "core/server/content_type.h"

#include <array>
#include <utility>

namespace glideon {

std::string_view contentTypeForAsset(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> table{{
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".js", "application/javascript"},
        // Browsers refuse module scripts sent as anything but a JavaScript type.
        {".mjs", "application/javascript"},
        {".css", "text/css"},
    }};
    for (const auto& [ending, type] : table) {
        // Each ending includes its dot, so "app.mjs" passes over ".js" and reaches its own row,
        // while "LOGO.PNG" matches none and gets the fallback.
        if (name.ends_with(ending)) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace glideon
