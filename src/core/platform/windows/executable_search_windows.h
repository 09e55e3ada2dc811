#pragma once

#include <optional>
#include <string>

namespace glideon::platform {

// Finds the file that CreateProcess would start for `program` named without a path: ".exe" is
// added when the name has no extension, and the folders are searched in the system's order
// (the application's folder, the system folder, the Windows folder, then PATH) except for the
// current directory, so a file planted there is never started in place of the real program.
// A program given with a path is taken as it is.
std::optional<std::wstring> findExecutable(const std::wstring& program);

}  // namespace glideon::platform
