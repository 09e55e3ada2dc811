#include <unistd.h>

#include "core/platform/terminal.h"

namespace glideon::platform {

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

}  // namespace glideon::platform
