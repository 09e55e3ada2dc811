#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/scoped_environment_variable.h"

namespace glideon::testing {

// Puts a fresh folder of stand-in programs first (and alone) on PATH for one scope.
class StandInPath {
  public:
    StandInPath() : folder_(freshFolder()), variable_("PATH", folder_.c_str()) {}
    ~StandInPath() { std::filesystem::remove_all(folder_); }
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
    static std::filesystem::path freshFolder() {
        char pattern[] = "/tmp/glideon-stand-in-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("cannot make a folder for stand-in programs");
        }
        return pattern;
    }

    std::filesystem::path folder_;
    ScopedEnvironmentVariable variable_;
};

}  // namespace glideon::testing
