#pragma once

#include <string_view>

namespace glideon::platform {

// Hands one debug log line to the operating system's debugger output, where there is one
// (Windows: OutputDebugStringW, seen by a debugger or DebugView). Elsewhere it does nothing.
void writeDebuggerOutput(std::string_view line);

}  // namespace glideon::platform
