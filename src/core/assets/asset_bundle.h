#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace glideon {

// Read-only map from asset key ("assets/web_assets/index.html") to the asset's bytes.
// Lookups are by exact key only, so nothing outside the bundle can ever be reached.
using AssetMap = std::map<std::string, std::string_view, std::less<>>;

// The files under assets/, embedded in the executable at build time.
const AssetMap& embeddedAssets();

inline std::optional<std::string_view> findAsset(const AssetMap& assets, std::string_view key) {
    const auto found = assets.find(key);
    if (found == assets.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace glideon
