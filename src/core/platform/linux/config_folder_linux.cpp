/*
 * Appends the application's folder name to the user's XDG configuration base.
 */
#include "core/platform/config_folder.h"
#include "core/platform/linux/xdg_config_home.h"

namespace glideon::platform {

std::filesystem::path configFolder() {
    return linux_paths::xdgConfigHome() / "glideon";
}

}  // namespace glideon::platform
