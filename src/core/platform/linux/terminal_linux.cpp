#include <unistd.h>

#include "core/platform/terminal.h"

namespace glideon::platform {

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

void attachParentConsole() {}  // a Linux program always has the standard streams it was given

}  // namespace glideon::platform
