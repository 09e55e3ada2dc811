#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace glideon::platform {

// Where one system looks for a program named without a folder, and what it accepts there.
struct ExecutableSearch {
    // Searched in this order. Relative entries (an empty PATH entry, ".") are skipped, so a
    // program planted in the current directory is never started in place of the real one.
    std::vector<std::filesystem::path> folders;
    // Added to a name that has none (".exe" on Windows; empty elsewhere).
    std::filesystem::path defaultExtension;
    // Whether a file may be started: it exists, is no folder, and (POSIX) may be executed.
    bool (*runnable)(const std::filesystem::path& file) = nullptr;
};

// The file that starting `program` would run, or nothing. A program given with a folder
// ("./tool", "C:\\bin\\tool.exe") is taken as it is; a bare name is looked for in `search`'s
// folders, the first runnable file winning.
std::optional<std::filesystem::path> findExecutable(const std::filesystem::path& program,
                                                    const ExecutableSearch& search);

// This system's search, read from the environment now: on Windows the application's folder,
// the system folder, the Windows folder and PATH; elsewhere PATH.
ExecutableSearch systemExecutableSearch();

// The folders of a list such as PATH, split at `separator`, in order, empty entries dropped.
std::vector<std::filesystem::path> searchListFolders(
    const std::filesystem::path::string_type& list,
    std::filesystem::path::string_type::value_type separator);

}  // namespace glideon::platform
