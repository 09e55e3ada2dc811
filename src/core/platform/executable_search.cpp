/*
 * Finds the file that starting a program would run. A name that carries a folder is tested where
 * it points, while a bare name is tried in each absolute folder of the search, in order. The
 * search's own callback judges every candidate, so the rules of one system stay out of this code.
 */
#include "core/platform/executable_search.h"

namespace glideon::platform {

std::optional<std::filesystem::path> findExecutable(const std::filesystem::path& program,
                                                    const ExecutableSearch& search) {
    if (program.empty() || !program.has_filename()) {
        return std::nullopt;
    }
    // Any dot in the name counts as an extension, as CreateProcess reads it.
    const auto name = program.filename().native();
    std::filesystem::path file = program;
    // With ".exe" as default, "tool" becomes "tool.exe" but "tool.v2" stays as it is.
    if (name.find('.') == name.npos && !search.defaultExtension.empty()) {
        file += search.defaultExtension;
    }
    if (program.has_parent_path()) {
        return search.runnable(file) ? std::optional(file) : std::nullopt;
    }
    for (const auto& folder : search.folders) {
        if (!folder.is_absolute()) {
            continue;
        }
        auto candidate = folder / file;
        if (search.runnable(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> searchListFolders(
    const std::filesystem::path::string_type& list,
    std::filesystem::path::string_type::value_type separator) {
    std::vector<std::filesystem::path> folders;
    std::size_t start = 0;
    // "/a::/b" split at ':' gives "/a" and "/b": the empty piece at index 3 is dropped, and start
    // ends at 7, past the size of 6.
    while (start <= list.size()) {
        auto end = list.find(separator, start);
        if (end == list.npos) {
            end = list.size();
        }
        if (end > start) {
            folders.emplace_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return folders;
}

}  // namespace glideon::platform
