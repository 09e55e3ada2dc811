#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glideon::platform {

// What a virtual input device can send: its name and the evdev codes it has.
struct VirtualDeviceSpec {
    std::string name;
    std::vector<std::uint16_t> keys;          // EV_KEY codes (keys and buttons)
    std::vector<std::uint16_t> relativeAxes;  // EV_REL codes
};

// One virtual input device: it sends evdev events as a device of the machine would. Events
// reach readers at the next EV_SYN/SYN_REPORT, so every action ends with one.
class VirtualDevice {
  public:
    virtual ~VirtualDevice() = default;
    // Throws std::runtime_error when the event cannot be written.
    virtual void emit(std::uint16_t type, std::uint16_t code, std::int32_t value) = 0;
};

// Makes virtual devices: through /dev/uinput for real, recording ones in tests.
class VirtualDeviceFactory {
  public:
    virtual ~VirtualDeviceFactory() = default;
    // Throws std::runtime_error with the reason when the device cannot be made.
    virtual std::unique_ptr<VirtualDevice> create(const VirtualDeviceSpec& spec) = 0;
};

// Devices through /dev/uinput, made with libevdev's uinput helpers; each lives as long as its
// object.
std::unique_ptr<VirtualDeviceFactory> createUinputDeviceFactory();

}  // namespace glideon::platform
