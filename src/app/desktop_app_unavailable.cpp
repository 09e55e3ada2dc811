// The desktop application of a build made without the window (the GUI option off).
#include "app/desktop_app.h"

namespace glideon {

std::optional<std::string> desktopUnavailableReason() {
    return "this build has no window";
}

int runDesktopApp(int, char**, std::unique_ptr<platform::InstanceClaim>) {
    return 1;
}

}  // namespace glideon
