#include <string>
#include <system_error>

#include "core/platform/autostart.h"
#include "core/platform/linux/atomic_file.h"
#include "core/platform/linux/desktop_entry.h"
#include "core/platform/linux/xdg_config_home.h"

namespace glideon::platform {
namespace {

namespace fs = std::filesystem;

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or not absolute.
fs::path entryPath() {
    return linux_paths::xdgConfigHome() / "autostart" / "glideon.desktop";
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
    // Written beside the target and renamed over it, so a reader never sees half a file. The
    // GUI thread and the core loop may both write at once: each call gets its own temporary.
    return !linux_files::replaceFile(target, entry, 0644);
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
