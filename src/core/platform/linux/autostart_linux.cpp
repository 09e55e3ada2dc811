#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/platform/autostart.h"
#include "core/platform/linux/desktop_entry.h"

namespace glideon::platform {
namespace {

namespace fs = std::filesystem;

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or not absolute.
fs::path autostartFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && fs::path(configHome).is_absolute()) {
        return fs::path(configHome) / "autostart";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || *home == '\0') {
        throw std::runtime_error("the home folder is unknown");
    }
    return fs::path(home) / ".config" / "autostart";
}

fs::path entryPath() {
    return autostartFolder() / "glideon.desktop";
}

}  // namespace

bool writeAutoStartEntry(const fs::path& executable) {
    const std::string entry = linux_desktop::autostartEntry(executable.string());
    const fs::path target = entryPath();
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return false;
    }
    // Written beside the target and renamed over it, so a reader never sees half a file.
    const fs::path temporary =
        target.parent_path() / (".glideon.desktop." + std::to_string(getpid()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << entry;
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

bool removeAutoStartEntry() {
    std::error_code error;
    const bool removed = fs::remove(entryPath(), error);
    return removed && !error;
}

bool autoStartEntryExists() {
    std::error_code error;
    const bool exists = fs::exists(entryPath(), error);
    return exists && !error;
}

}  // namespace glideon::platform
