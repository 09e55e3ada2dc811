#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace glideon::testing {

// Puts a fresh folder of stand-in programs first (and alone) on PATH for one scope.
class StandInPath {
  public:
    StandInPath() {
        char pattern[] = "/tmp/glideon-stand-in-XXXXXX";
        folder_ = mkdtemp(pattern);
        const char* saved = std::getenv("PATH");
        saved_ = saved == nullptr ? "" : saved;
        setenv("PATH", folder_.c_str(), 1);
    }
    ~StandInPath() {
        setenv("PATH", saved_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    StandInPath(const StandInPath&) = delete;
    StandInPath& operator=(const StandInPath&) = delete;

    // A stand-in `name` that runs `body` as a shell script.
    void program(const std::string& name, const std::string& body) {
        const auto path = folder_ / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    void remove(const std::string& name) { std::filesystem::remove(folder_ / name); }

    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::string saved_;
};

}  // namespace glideon::testing
