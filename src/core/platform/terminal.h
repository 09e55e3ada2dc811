#pragma once

#include <cstdio>

namespace glideon::platform {

// Whether `stream` writes to an interactive terminal (a console window on Windows).
bool isTerminal(std::FILE* stream);

}  // namespace glideon::platform
