#pragma once

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/linux/uinput/virtual_device.h"

namespace glideon::testing {

// Stands in for /dev/uinput: each device made records its events as "REL_X 5", "KEY_A 1",
// "SYN_REPORT 0" (libevdev's names), a code the device was not made with as a failure (the
// kernel would drop it). Making a device, or writing one code, fails on request.
class RecordingVirtualDevices final : public platform::VirtualDeviceFactory {
  public:
    using Events = std::vector<std::string>;

    std::unique_ptr<platform::VirtualDevice> create(
        const platform::VirtualDeviceSpec& spec) override {
        if (failCreate) {
            throw std::runtime_error(*failCreate);
        }
        specs[spec.name] = spec;
        return std::make_unique<Device>(*this, spec);
    }

    // The events of the device whose name ends with `suffix` ("mouse", "keyboard").
    Events& events(const std::string& suffix) { return events_[nameEndingWith(suffix)]; }
    const platform::VirtualDeviceSpec& spec(const std::string& suffix) {
        return specs.at(nameEndingWith(suffix));
    }
    void clear() { events_.clear(); }

    std::optional<std::string> failCreate;
    std::optional<std::uint16_t> failCode;
    std::map<std::string, platform::VirtualDeviceSpec> specs;

  private:
    class Device final : public platform::VirtualDevice {
      public:
        Device(RecordingVirtualDevices& owner, platform::VirtualDeviceSpec spec)
            : owner_(owner), spec_(std::move(spec)) {}

        void emit(std::uint16_t type, std::uint16_t code, std::int32_t value) override {
            if (owner_.failCode == code && type != EV_SYN) {
                throw std::runtime_error("No such device");
            }
            const auto& codes = type == EV_KEY ? spec_.keys : spec_.relativeAxes;
            if (type != EV_SYN && std::find(codes.begin(), codes.end(), code) == codes.end()) {
                ADD_FAILURE() << spec_.name << " was not made with code " << code << " of type "
                              << type;
            }
            const char* name = libevdev_event_code_get_name(type, code);
            owner_.events_[spec_.name].push_back((name != nullptr ? name : "?") + std::string(" ") +
                                                 std::to_string(value));
        }

      private:
        RecordingVirtualDevices& owner_;
        platform::VirtualDeviceSpec spec_;
    };

    std::string nameEndingWith(const std::string& suffix) const {
        for (const auto& [name, spec] : specs) {
            if (name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return name;
            }
        }
        throw std::out_of_range("no device named ... " + suffix);
    }

    std::map<std::string, Events> events_;
};

}  // namespace glideon::testing
