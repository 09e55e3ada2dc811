#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace glideon::testing {

// Points DISPLAY somewhere else (nullptr: unset) for the life of the object.
class DisplayVariable {
  public:
    explicit DisplayVariable(const char* value) {
        if (const char* saved = std::getenv("DISPLAY")) {
            saved_ = saved;
        }
        if (value == nullptr) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", value, 1);
        }
    }
    ~DisplayVariable() {
        if (saved_) {
            setenv("DISPLAY", saved_->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

  private:
    std::optional<std::string> saved_;
};

}  // namespace glideon::testing
