/*
 * Reads this computer's DNS host name as UTF-8, or gives an empty string when Windows reports
 * none.
 */
#include <windows.h>

#include <string>

#include "core/platform/host_name.h"
#include "core/platform/wide_text.h"

namespace glideon::platform {

std::string hostName() {
    DWORD size = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    if (size == 0) {
        return {};
    }
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) {
        return {};
    }
    // On success the size no longer counts the terminating null, so this cuts it off.
    name.resize(size);
    return wideToUtf8(name);
}

}  // namespace glideon::platform
