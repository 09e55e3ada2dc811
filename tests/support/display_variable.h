#pragma once

#include "support/scoped_environment_variable.h"

namespace glideon::testing {

// Points DISPLAY somewhere else (nullptr: unset) for the life of the object.
class DisplayVariable : public ScopedEnvironmentVariable {
  public:
    explicit DisplayVariable(const char* value) : ScopedEnvironmentVariable("DISPLAY", value) {}
};

}  // namespace glideon::testing
