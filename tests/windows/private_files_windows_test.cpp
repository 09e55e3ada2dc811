// The protection of the key files on Windows, read back from the file system: the folder and
// the files written into it carry a protected DACL (nothing inherited from above) that allows
// the user and SYSTEM only. Wine stores ACLs only as far as the Unix mode holds them and does
// not enforce them, so these tests read the ACL back instead of trying to open the files as
// another user (see file_protection.h for what Wine cannot show).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // keeps winsock.h out, which Asio's winsock2.h cannot follow
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/platform/private_files.h"
#include "core/util/read_file.h"
#include "windows/file_protection.h"

namespace glideon {
namespace {

namespace fs = std::filesystem;

using testing::expectPrivate;
using testing::kInheritedByContents;
using testing::readProtection;
using testing::runsUnderWine;

class PrivateFilesWindows : public testing::TemporaryFolder {};

TEST_F(PrivateFilesWindows, TheFolderAndTheKeyFilesAllowOnlyTheUserAndSystem) {
    platform::makePrivateFolder(folder_);
    platform::writePrivateFile(folder_ / "ca.key", "first");
    // Replacing a key keeps it private.
    platform::writePrivateFile(folder_ / "ca.key", "second");

    expectPrivate(folder_, kInheritedByContents);
    expectPrivate(folder_ / "ca.key", 0);
    EXPECT_EQ(readWholeFile(folder_ / "ca.key"), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << "a temporary file was left beside the key";
}

TEST_F(PrivateFilesWindows, AKeyFileWrittenIntoAnyFolderIsPrivate) {
    fs::create_directories(folder_);
    const bool folderProtected = readProtection(folder_).isProtected;
    platform::writePrivateFile(folder_ / "server.key", "key");
    expectPrivate(folder_ / "server.key", 0);
    EXPECT_EQ(readProtection(folder_).isProtected, folderProtected);
}

// Windows only: Wine neither hands a folder's entries down nor sets a DACL on a folder that
// exists already.
TEST_F(PrivateFilesWindows, AFolderMadeBeforeBecomesPrivateAndHandsItsEntriesDown) {
    if (runsUnderWine()) {
        GTEST_SKIP() << "Wine keeps no DACL of an existing folder and no inherited entries";
    }
    fs::create_directories(folder_);
    std::ofstream(folder_ / "older.txt") << "made before";
    platform::makePrivateFolder(folder_);
    std::ofstream(folder_ / "later.txt") << "made afterwards, by other code";

    expectPrivate(folder_, kInheritedByContents);
    expectPrivate(folder_ / "older.txt", INHERITED_ACE);
    expectPrivate(folder_ / "later.txt", INHERITED_ACE);
}

}  // namespace
}  // namespace glideon
