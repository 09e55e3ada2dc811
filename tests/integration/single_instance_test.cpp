#include "core/platform/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scoped_environment_variable.h"

namespace glideon {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironmentVariable;

// A fresh folder, removed with the object.
class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "glideon-instance-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// The claim lives where the environment says: a Glideon started with folders of its own (a
// test's, another session's) neither meets the user's nor is turned away by it.
TEST(SingleInstanceTest, TheClaimFollowsTheRuntimeFolderElseTheTemporaryFolder) {
    Folder runtime;
    Folder temporaryA;
    Folder temporaryB;
    const std::string own = "glideon-" + std::to_string(::getuid());

    ScopedEnvironmentVariable noRuntime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnvironmentVariable inA("TMPDIR", temporaryA.path().c_str());
    const auto first = platform::claimInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(fs::exists(temporaryA.path() / own / "glideon.lock"));
    EXPECT_EQ(fs::status(temporaryA.path() / own).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(platform::claimInstance(), nullptr) << "the same folder holds one claim";
    {
        ScopedEnvironmentVariable inB("TMPDIR", temporaryB.path().c_str());
        EXPECT_NE(platform::claimInstance(), nullptr) << "another temporary folder";
    }
    {
        ScopedEnvironmentVariable inRuntime("XDG_RUNTIME_DIR", runtime.path().c_str());
        const auto claim = platform::claimInstance();
        EXPECT_NE(claim, nullptr) << "the runtime folder comes first";
        EXPECT_TRUE(fs::exists(runtime.path() / "glideon.lock"));
    }
    // A relative folder is no folder of this user's session: the default stands in for it.
    ScopedEnvironmentVariable relative("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_EQ(platform::claimInstance(), nullptr);
}

}  // namespace
}  // namespace glideon
