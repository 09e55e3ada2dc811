#include "core/platform/linux/uinput/uinput_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace glideon::platform {
namespace {

// The misc device the kernel gives uinput (MISC_MAJOR, UINPUT_MINOR).
constexpr unsigned miscMajor = 10;
constexpr unsigned uinputMinor = 223;

}  // namespace

BackEndProbe probeUinput(const char* path) {
    const std::string name = path;
    // Opening for writing tests the very permission that making a device needs. O_NONBLOCK keeps
    // the open from waiting should the path name a FIFO without a reader.
    const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since building the message strings could change errno.
        const int error = errno;
        switch (error) {
            case ENOENT:
                return {false, name +
                                   " does not exist (no uinput in this kernel, or its module "
                                   "is not loaded: see docs/uinput.md)"};
            case EACCES:
            case EPERM:
                return {false, name +
                                   " is not writable by this user: see the udev rule in "
                                   "docs/uinput.md"};
            case ENODEV:
            case ENXIO:
                return {false, name + " has no driver (load it: modprobe uinput)"};
            default:
                return {false, name + " cannot be opened: " +
                                   std::error_code(error, std::generic_category()).message()};
        }
    }
    struct stat status {};
    // Looks at the opened descriptor, not the path again, so the answer is about the file that was
    // opened. A failed fstat counts as not uinput. For example, /dev/null opens for writing and is
    // a character device, but its major number is 1, not 10, so it is turned down.
    const bool isUinput = ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
                          major(status.st_rdev) == miscMajor &&
                          minor(status.st_rdev) == uinputMinor;
    ::close(fd);
    if (!isUinput) {
        return {false, name + " is not the uinput device (character device 10:223)"};
    }
    // On success the second field holds the path itself instead of a reason.
    return {true, name};
}

}  // namespace glideon::platform
