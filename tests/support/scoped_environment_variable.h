#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace glideon::testing {

// Sets one environment variable (nullptr: unsets it) for the life of the object; its previous
// value, or its absence, comes back after.
class ScopedEnvironmentVariable {
  public:
    ScopedEnvironmentVariable(std::string name, const char* value) : name_(std::move(name)) {
        if (const char* previous = std::getenv(name_.c_str())) {
            previous_ = previous;
        }
        set(value);
    }
    ~ScopedEnvironmentVariable() { set(previous_ ? previous_->c_str() : nullptr); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  private:
    void set(const char* value) const {
        if (value == nullptr) {
            unsetenv(name_.c_str());
        } else {
            setenv(name_.c_str(), value, 1);
        }
    }

    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace glideon::testing
