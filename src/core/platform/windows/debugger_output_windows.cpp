#include <windows.h>

#include <exception>

#include "core/platform/debugger_output.h"
#include "core/platform/wide_text.h"

namespace glideon::platform {

void writeDebuggerOutput(std::string_view line) {
    try {
        std::wstring wide = utf8ToWide(line);
        wide.push_back(L'\n');
        OutputDebugStringW(wide.c_str());
    } catch (const std::exception&) {
        // A line that is not UTF-8 still reached standard error.
    }
}

}  // namespace glideon::platform
