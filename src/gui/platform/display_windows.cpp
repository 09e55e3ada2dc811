#include "app/desktop_app.h"

namespace glideon {

std::optional<std::string> desktopUnavailableReason() {
    return std::nullopt;  // a Windows session always has its desktop
}

}  // namespace glideon
