#include "core/platform/debugger_output.h"

namespace glideon::platform {

// Linux has no debugger output channel: standard error carries the log.
void writeDebuggerOutput(std::string_view) {}

}  // namespace glideon::platform
