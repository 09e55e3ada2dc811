#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/windows_media_scripts.h"

namespace glideon::testing {

struct PowerShellScript {
    std::string name;
    std::string text;
};

// Every script whose Add-Type statement carries C# source, as the program builds it.
inline std::vector<PowerShellScript> scriptsWithCSharp() {
    return {
        {"volume setting", platform::volumeSettingScript(30)},
        {"volume read", platform::volumeReadScript()},
        {"media key", platform::mediaKeyScript(0xB3)},
    };
}

// The C# source that `Add-Type -TypeDefinition '...'` hands to the compiler: the text of the
// single-quoted PowerShell string, where a doubled quote stands for one.
inline std::string addTypeSource(std::string_view script) {
    constexpr std::string_view statement = "Add-Type -TypeDefinition '";
    const auto start = script.find(statement);
    if (start == std::string_view::npos) {
        throw std::runtime_error("no Add-Type -TypeDefinition statement");
    }
    std::string source;
    for (auto at = start + statement.size(); at < script.size(); ++at) {
        if (script[at] != '\'') {
            source += script[at];
        } else if (at + 1 < script.size() && script[at + 1] == '\'') {
            source += '\'';
            ++at;
        } else {
            return source;
        }
    }
    throw std::runtime_error("the C# string is never closed");
}

}  // namespace glideon::testing
