#include <io.h>

#include "core/platform/terminal.h"

namespace glideon::platform {

bool isTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

}  // namespace glideon::platform
