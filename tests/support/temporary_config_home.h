#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace glideon::testing {

// A fresh, empty folder used as $XDG_CONFIG_HOME while the object lives; the previous value
// comes back after, and the folder is removed.
class TemporaryConfigHome {
  public:
    TemporaryConfigHome() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("glideon-config-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
        if (const char* previous = std::getenv("XDG_CONFIG_HOME")) {
            previous_ = previous;
        }
        setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~TemporaryConfigHome() {
        if (previous_) {
            setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryConfigHome(const TemporaryConfigHome&) = delete;
    TemporaryConfigHome& operator=(const TemporaryConfigHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path autostartEntry() const { return path_ / "autostart" / "glideon.desktop"; }

  private:
    std::filesystem::path path_;
    std::optional<std::string> previous_;
};

}  // namespace glideon::testing
