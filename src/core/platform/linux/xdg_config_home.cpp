/*
 * Resolves the user's configuration folder from the environment, with the password database
 * supplying the home folder when HOME is unset or empty.
 */
#include "core/platform/linux/xdg_config_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace glideon::platform::linux_paths {

std::filesystem::path xdgConfigHome() {
    namespace fs = std::filesystem;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // The null test must come first, as no path can be built from a null pointer; an empty value
    // is not absolute and falls through.
    if (configHome != nullptr && fs::path(configHome).is_absolute()) {
        return fs::path(configHome);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || *home == '\0') {
        throw std::runtime_error("the home folder is unknown");
    }
    return fs::path(home) / ".config";
}

}  // namespace glideon::platform::linux_paths
