#pragma once

#include <windows.h>

#include <memory>

namespace glideon::platform {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

// A kernel handle that is closed on every path.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace glideon::platform
