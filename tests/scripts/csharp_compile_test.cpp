// The C# inside the PowerShell scripts is compiled on Windows only when a script runs, where a
// mistake fails silently (the volume reads as 50, a key is not pressed). Mono's C# compiler
// checks it here as a library, with every warning an error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scripts/csharp_source.h"
#include "support/process_run.h"

namespace glideon {
namespace {

class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glideon-cs-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

TEST(ScriptCSharp, CompilesWithoutErrorOrWarning) {
    for (const auto& [name, script] : testing::scriptsWithCSharp()) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        const auto source = folder.path() / "script.cs";
        std::ofstream(source) << testing::addTypeSource(script);

        // Add-Type compiles against the framework's own assemblies: System is the one named.
        const auto outcome = testing::runToEnd(
            "mcs",
            {"-target:library", "-warn:4", "-warnaserror+", "-nologo", "-r:System.dll",
             "-out:" + (folder.path() / "script.dll").string(), source.string()},
            std::chrono::seconds(120));
        ASSERT_TRUE(outcome) << "mcs did not end";
        ASSERT_FALSE(outcome->error)
            << "mcs (Debian package mono-mcs) cannot be started: " << outcome->error.message();
        EXPECT_EQ(outcome->result.exitCode, 0)
            << outcome->result.standardOutput << outcome->result.standardError;
        EXPECT_EQ(outcome->result.standardOutput.find("warning CS"), std::string::npos)
            << outcome->result.standardOutput;
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "script.dll"));
    }
}

}  // namespace
}  // namespace glideon
