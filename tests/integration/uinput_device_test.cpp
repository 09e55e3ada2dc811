// The uinput back end on the real /dev/uinput, where this user may write it: the devices appear
// in /proc/bus/input/devices and what the back end writes is read back from their
// /dev/input/eventN through libevdev. The test grabs each device before writing, so nothing
// else (a desktop on this machine) sees its events, and the devices go when the test ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/platform/linux/uinput/uinput_desktop_input.h"
#include "core/platform/linux/uinput/uinput_probe.h"
#include "core/platform/media_control.h"

namespace glideon::platform {
namespace {

using Events = std::vector<std::string>;

// The event handler ("event7") of the input device called `name`, from /proc/bus/input/devices.
std::optional<std::string> eventHandlerOf(const std::string& name) {
    std::ifstream devices("/proc/bus/input/devices");
    std::string line;
    bool inDevice = false;
    while (std::getline(devices, line)) {
        if (line.rfind("N: Name=", 0) == 0) {
            inDevice = line == "N: Name=\"" + name + "\"";
        } else if (inDevice && line.rfind("H: Handlers=", 0) == 0) {
            std::istringstream handlers(line.substr(12));
            std::string handler;
            while (handlers >> handler) {
                if (handler.rfind("event", 0) == 0) {
                    return handler;
                }
            }
        }
    }
    return std::nullopt;
}

std::string errnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

struct CloseEvdev {
    void operator()(libevdev* device) const {
        const int fd = libevdev_get_fd(device);
        libevdev_free(device);
        ::close(fd);
    }
};
using Evdev = std::unique_ptr<libevdev, CloseEvdev>;

// The event handler of the device called `name` once the kernel lists it, after udev (or
// devtmpfs) has made its node or five seconds have passed; nothing when it is not listed.
std::optional<std::string> waitForEventNode(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::optional<std::string> handler;
    while (std::chrono::steady_clock::now() < deadline) {
        handler = eventHandlerOf(name);
        if (handler && ::access(("/dev/input/" + *handler).c_str(), F_OK) == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return handler;
}

// /dev/input/`handler`, opened and grabbed; nothing, with `why` set, when it cannot be.
Evdev openGrabbed(const std::string& handler, std::string& why) {
    const std::string node = "/dev/input/" + handler;
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = node + " cannot be opened: " + errnoText(errno);
        return nullptr;
    }
    libevdev* device = nullptr;
    const int result = libevdev_new_from_fd(fd, &device);
    if (result < 0) {
        ::close(fd);
        why = "libevdev cannot read " + node + ": " + errnoText(-result);
        return nullptr;
    }
    Evdev opened(device);
    const int grabbed = libevdev_grab(device, LIBEVDEV_GRAB);
    if (grabbed < 0) {
        why = node + " cannot be grabbed: " + errnoText(-grabbed);
        return nullptr;
    }
    return opened;
}

// The events of `device` until `frames` SYN_REPORTs have come, as "REL_X 5"; fewer when they
// do not come within two seconds.
Events readFrames(libevdev* device, int frames) {
    Events events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (frames > 0 && std::chrono::steady_clock::now() < deadline) {
        input_event event{};
        const int status = libevdev_next_event(device, LIBEVDEV_READ_FLAG_NORMAL, &event);
        if (status == -EAGAIN) {
            pollfd ready{libevdev_get_fd(device), POLLIN, 0};
            ::poll(&ready, 1, 100);
            continue;
        }
        if (status != LIBEVDEV_READ_STATUS_SUCCESS) {
            ADD_FAILURE() << "reading the device: " << status;
            break;
        }
        const char* name = libevdev_event_code_get_name(event.type, event.code);
        events.push_back((name != nullptr ? name : "?") + std::string(" ") +
                         std::to_string(event.value));
        frames -= event.type == EV_SYN && event.code == SYN_REPORT ? 1 : 0;
    }
    return events;
}

TEST(UinputProbe, SaysWhyADeviceNodeCannotBeUsed) {
    EXPECT_EQ(probeUinput("/nonexistent/uinput").detail,
              "/nonexistent/uinput does not exist (no uinput in this kernel, or its module is "
              "not loaded: see docs/uinput.md)");
    EXPECT_EQ(probeUinput("/dev/null").detail,
              "/dev/null is not the uinput device (character device 10:223)");
    EXPECT_FALSE(probeUinput("/dev/null").available);
}

TEST(UinputDevices, AppearAsInputDevicesAndCarryWhatTheBackEndSends) {
    const BackEndProbe probe = probeUinput();
    if (!probe.available) {
        GTEST_SKIP() << probe.detail;
    }
    boost::asio::io_context context;
    const std::string name = "Glideon test " + std::to_string(::getpid());
    const auto factory = createUinputDeviceFactory();
    UinputOptions options;
    options.deviceName = name;
    options.layout.layout = "us";
    options.layout.source = "the test";
    const auto input = createUinputDesktopInput(context, *factory, options);

    const auto mouseNode = waitForEventNode(name + " virtual mouse");
    const auto keyboardNode = waitForEventNode(name + " virtual keyboard");
    ASSERT_TRUE(mouseNode) << "the virtual mouse is not in /proc/bus/input/devices";
    ASSERT_TRUE(keyboardNode) << "the virtual keyboard is not in /proc/bus/input/devices";
    std::string why;
    const Evdev mouse = openGrabbed(*mouseNode, why);
    if (!mouse) {
        // /dev/input/event* are usually root's and the input group's alone.
        GTEST_SKIP() << "the devices are listed, but cannot be read back: " << why;
    }
    const Evdev keyboard = openGrabbed(*keyboardNode, why);
    ASSERT_TRUE(keyboard) << why;
    for (const unsigned code : {REL_X, REL_Y, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}) {
        EXPECT_TRUE(libevdev_has_event_code(mouse.get(), EV_REL, code)) << code;
    }
    EXPECT_TRUE(libevdev_has_event_code(mouse.get(), EV_KEY, BTN_LEFT));
    EXPECT_TRUE(libevdev_has_event_code(keyboard.get(), EV_KEY, KEY_A));
    EXPECT_TRUE(libevdev_has_event_code(keyboard.get(), EV_KEY, KEY_PLAYPAUSE));

    const auto cursor = input->createCursor();
    cursor->moveBy(5, -3);
    cursor->mouseEvent(mouseLeftDown);
    cursor->mouseEvent(mouseLeftUp);
    cursor->scrollWheel(0, 120);
    EXPECT_EQ(
        readFrames(mouse.get(), 4),
        (Events{"REL_X 5", "REL_Y -3", "SYN_REPORT 0", "BTN_LEFT 1", "SYN_REPORT 0", "BTN_LEFT 0",
                "SYN_REPORT 0", "REL_WHEEL -1", "REL_WHEEL_HI_RES -120", "SYN_REPORT 0"}));

    input->createMediaKeys()->press(virtualKeyPlayPause);
    bool typed = false;
    input->createKeyTypist()->typeKeys("{ENTER}", [&typed](std::exception_ptr failure) {
        EXPECT_EQ(failure, nullptr);
        typed = true;
    });
    context.run();
    EXPECT_TRUE(typed);
    EXPECT_EQ(readFrames(keyboard.get(), 4),
              (Events{"KEY_PLAYPAUSE 1", "SYN_REPORT 0", "KEY_PLAYPAUSE 0", "SYN_REPORT 0",
                      "KEY_ENTER 1", "SYN_REPORT 0", "KEY_ENTER 0", "SYN_REPORT 0"}));
}

}  // namespace
}  // namespace glideon::platform
