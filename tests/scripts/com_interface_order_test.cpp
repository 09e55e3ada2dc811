// COM calls a method by its slot in the interface's table, which the C# declaration's order
// decides: a method out of place calls another one, and no compiler sees it. Each interface the
// volume scripts declare is compared with MinGW-w64's own header of it (generated from the
// Windows SDK's IDL): identifier, methods in slot order, each keeping its HRESULT.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scripts/csharp_source.h"

namespace glideon {
namespace {

struct ComInterface {
    std::string guid;  // lower case
    std::vector<std::string> methods;
};

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string mingwHeader(const std::string& name) {
    const std::array folders{"/usr/share/mingw-w64/include", "/usr/x86_64-w64-mingw32/include"};
    for (const auto* folder : folders) {
        std::ifstream file(std::filesystem::path(folder) / name);
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            return text.str();
        }
    }
    throw std::runtime_error(name + " not found (Debian package mingw-w64-common)");
}

// The interface as the header's C binding lays out its table, IUnknown's three slots left out.
ComInterface fromHeader(const std::string& header, const std::string& name) {
    ComInterface found;
    std::smatch match;
    const std::regex guid("MIDL_INTERFACE\\(\"([0-9a-fA-F-]+)\"\\)\\s*" + name +
                          " : public IUnknown");
    if (std::regex_search(header, match, guid)) {
        found.guid = lowerCase(match[1]);
    }
    const auto start = header.find("typedef struct " + name + "Vtbl {");
    const auto end = header.find("} " + name + "Vtbl;", start);
    if (start == std::string::npos || end == std::string::npos) {
        return found;
    }
    const std::string table = header.substr(start, end - start);
    const std::regex slot(R"(\(STDMETHODCALLTYPE \*(\w+)\))");
    for (std::sregex_iterator it(table.begin(), table.end(), slot), last; it != last; ++it) {
        found.methods.push_back((*it)[1]);
    }
    if (found.methods.size() >= 3) {
        found.methods.erase(found.methods.begin(), found.methods.begin() + 3);
    }
    return found;
}

// The interface as the C# source declares it. Every method line must keep its HRESULT.
ComInterface fromCSharp(const std::string& source, const std::string& name) {
    ComInterface found;
    std::smatch match;
    const std::regex head(
        "\\[Guid\\(\"([0-9a-fA-F-]+)\"\\)\\]\\s*\\[InterfaceType\\("
        "ComInterfaceType\\.InterfaceIsIUnknown\\)\\]\\s*public interface " +
        name + " \\{([^}]*)\\}");
    if (!std::regex_search(source, match, head)) {
        return found;
    }
    found.guid = lowerCase(match[1]);
    std::istringstream body(match[2].str());
    const std::regex method(R"(^\s*(\[PreserveSig\]\s+)?int (\w+)\(.*\);\s*$)");
    for (std::string line; std::getline(body, line);) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        std::smatch parts;
        if (!std::regex_match(line, parts, method)) {
            ADD_FAILURE() << name << ": not a method returning its HRESULT: " << line;
            continue;
        }
        EXPECT_TRUE(parts[1].matched) << name << "." << parts[2] << " lacks [PreserveSig]";
        found.methods.push_back(parts[2]);
    }
    return found;
}

TEST(ScriptComInterfaces, MatchMingwHeadersSlotForSlot) {
    const std::vector<std::pair<std::string, std::string>> interfaces{
        {"IMMDeviceEnumerator", "mmdeviceapi.h"},
        {"IMMDevice", "mmdeviceapi.h"},
        {"IAudioEndpointVolume", "endpointvolume.h"},
    };
    for (const auto& script : testing::scriptsWithCSharp()) {
        const std::string source = testing::addTypeSource(script.text);
        if (source.find("public interface") == std::string::npos) {
            continue;  // the media key script declares no COM interface
        }
        for (const auto& [name, header] : interfaces) {
            SCOPED_TRACE(script.name + ": " + name);
            const auto expected = fromHeader(mingwHeader(header), name);
            ASSERT_FALSE(expected.guid.empty()) << "no " << name << " in " << header;
            ASSERT_FALSE(expected.methods.empty()) << "no table of " << name << " in " << header;
            const auto declared = fromCSharp(source, name);
            EXPECT_EQ(declared.guid, expected.guid);
            EXPECT_EQ(declared.methods, expected.methods);
        }
    }
}

}  // namespace
}  // namespace glideon
