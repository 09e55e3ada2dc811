#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/platform/executable_search.h"

namespace glideon::platform {
namespace {

// What execve would start: a regular file that this user may execute.
bool isExecutableFile(const std::filesystem::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

}  // namespace

ExecutableSearch systemExecutableSearch() {
    ExecutableSearch search;
    search.runnable = &isExecutableFile;
    // Without PATH, the C library's own search looks in these.
    const char* path = std::getenv("PATH");
    search.folders = searchListFolders(path == nullptr ? "/bin:/usr/bin" : path, ':');
    return search;
}

}  // namespace glideon::platform
