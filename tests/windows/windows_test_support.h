#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace glideon::testing {

// Sets an environment variable of this process (inherited by children) for one scope.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::wstring name, const std::wstring& value) : name_(std::move(name)) {
        SetEnvironmentVariableW(name_.c_str(), value.c_str());
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_.c_str(), nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::wstring name_;
};

// The bytes that a text of hex digits stands for ("6869" is "hi").
inline std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The stand-in powershell.exe's record (GLIDEON_STAND_IN_RECORD): the arguments of each start,
// in the order the starts were recorded.
inline std::vector<std::vector<std::string>> readStandInRecord(const std::wstring& path) {
    std::vector<std::vector<std::string>> starts;
    std::ifstream file(path.c_str(), std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> arguments;
        std::istringstream fields(line);
        std::string field;
        while (fields >> field) {
            arguments.push_back(unhex(field));
        }
        starts.push_back(std::move(arguments));
    }
    return starts;
}

}  // namespace glideon::testing
