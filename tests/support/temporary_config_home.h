#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "support/scoped_environment_variable.h"

namespace glideon::testing {

// A fresh, empty folder used as $XDG_CONFIG_HOME while the object lives; the previous value
// comes back after, and the folder is removed.
class TemporaryConfigHome {
  public:
    TemporaryConfigHome() : path_(freshFolder()), variable_("XDG_CONFIG_HOME", path_.c_str()) {}
    ~TemporaryConfigHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryConfigHome(const TemporaryConfigHome&) = delete;
    TemporaryConfigHome& operator=(const TemporaryConfigHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path autostartEntry() const { return path_ / "autostart" / "glideon.desktop"; }

  private:
    static std::filesystem::path freshFolder() {
        std::random_device random;
        auto path = std::filesystem::temp_directory_path() /
                    ("glideon-config-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path);
        return path;
    }

    std::filesystem::path path_;
    ScopedEnvironmentVariable variable_;
};

}  // namespace glideon::testing
