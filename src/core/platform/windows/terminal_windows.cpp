#include <io.h>
#include <windows.h>

#include "core/platform/terminal.h"

namespace glideon::platform {

namespace {

// Whether the standard handle `which` leads somewhere: a GUI-subsystem program started from a
// console gets none, one started with its output redirected keeps the file or pipe.
bool leadsSomewhere(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

bool isTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

void attachParentConsole() {
    const bool output = leadsSomewhere(STD_OUTPUT_HANDLE);
    const bool error = leadsSomewhere(STD_ERROR_HANDLE);
    if (output && error) {
        return;
    }
    // Started from Explorer or the Run value: no parent console, and no console of our own.
    if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) {
        return;
    }
    if (!output) {
        std::FILE* reopened = nullptr;
        freopen_s(&reopened, "CONOUT$", "w", stdout);
    }
    if (!error) {
        std::FILE* reopened = nullptr;
        freopen_s(&reopened, "CONOUT$", "w", stderr);
    }
}

}  // namespace glideon::platform
