#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

bool writeAll(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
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
    // Written beside the target and renamed over it, so a reader never sees half a file. The
    // GUI thread and the core loop may both write at once: each call gets its own temporary.
    std::string name = (target.parent_path() / ".glideon.desktop.XXXXXX").string();
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const fs::path temporary = name;
    const bool written = fchmod(descriptor, 0644) == 0 && writeAll(descriptor, entry);
    if (close(descriptor) != 0 || !written) {
        fs::remove(temporary, error);
        return false;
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
