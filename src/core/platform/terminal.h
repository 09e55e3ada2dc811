#pragma once

#include <cstdio>

namespace glideon::platform {

// Whether `stream` writes to an interactive terminal (a console window on Windows).
bool isTerminal(std::FILE* stream);

// Connects standard output and standard error to the console of the process that started this
// one, for a program built without a console of its own (a Windows GUI-subsystem program run
// from a command prompt). Streams that already lead somewhere (a file, a pipe) are kept; without
// a parent console nothing changes and the output is discarded. Nothing to do on Linux.
void attachParentConsole();

}  // namespace glideon::platform
