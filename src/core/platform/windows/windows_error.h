#pragma once

#include <boost/system/error_code.hpp>
#include <system_error>

namespace glideon::platform {

// A Windows error code as an error whose message is the system's own text (Boost's system
// category asks FormatMessage; the MinGW run-time's std::system_category does not).
inline std::error_code windowsErrorCode(unsigned long code) {
    return boost::system::error_code(static_cast<int>(code), boost::system::system_category());
}

inline std::system_error windowsError(unsigned long code, const char* what) {
    return std::system_error(windowsErrorCode(code), what);
}

}  // namespace glideon::platform
