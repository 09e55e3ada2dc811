// Virtual devices through /dev/uinput with libevdev: the device is described with a libevdev
// and copied into the kernel, which shows it as /dev/input/eventN until the object goes.
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "core/platform/linux/uinput/virtual_device.h"

namespace glideon::platform {
namespace {

struct FreeDescription {
    void operator()(libevdev* description) const { libevdev_free(description); }
};
struct DestroyDevice {
    void operator()(libevdev_uinput* device) const { libevdev_uinput_destroy(device); }
};

// libevdev reports a failure as a negative errno, so the sign is turned before the lookup: -13
// (EACCES) becomes 13, "Permission denied".
std::string errnoText(int negativeErrno) {
    return std::error_code(-negativeErrno, std::generic_category()).message();
}

class UinputDevice final : public VirtualDevice {
  public:
    UinputDevice(std::string name, std::unique_ptr<libevdev, FreeDescription> description,
                 std::unique_ptr<libevdev_uinput, DestroyDevice> device)
        : name_(std::move(name)),
          description_(std::move(description)),
          device_(std::move(device)) {}

    // Each call writes one event; programs act on a group of them once the caller ends it with
    // EV_SYN, SYN_REPORT.
    void emit(std::uint16_t type, std::uint16_t code, std::int32_t value) override {
        const int result = libevdev_uinput_write_event(device_.get(), type, code, value);
        if (result < 0) {
            throw std::runtime_error("cannot write to the virtual device \"" + name_ +
                                     "\": " + errnoText(result));
        }
    }

  private:
    std::string name_;
    // Kept for as long as the device, which was copied from it.
    std::unique_ptr<libevdev, FreeDescription> description_;
    // Declared after description_, so destroyed before it: the kernel's device goes first, then
    // the description it was made from.
    std::unique_ptr<libevdev_uinput, DestroyDevice> device_;
};

// Enabling a code also enables its type. The data argument may be null for keys and relative axes;
// absolute axes and repeat settings are what need a value there.
void enable(libevdev* description, unsigned type, const std::vector<std::uint16_t>& codes) {
    for (const std::uint16_t code : codes) {
        if (libevdev_enable_event_code(description, type, code, nullptr) != 0) {
            throw std::runtime_error("evdev code " + std::to_string(code) + " of type " +
                                     std::to_string(type) + " cannot be enabled");
        }
    }
}

class UinputDeviceFactory final : public VirtualDeviceFactory {
  public:
    // The description has to be complete before the device is made from it, since later changes to
    // it do not reach the kernel. Each failure throws, and the unique_ptr frees the description on
    // the way out.
    std::unique_ptr<VirtualDevice> create(const VirtualDeviceSpec& spec) override {
        std::unique_ptr<libevdev, FreeDescription> description(libevdev_new());
        if (!description) {
            throw std::runtime_error("out of memory for the virtual device \"" + spec.name + "\"");
        }
        libevdev_set_name(description.get(), spec.name.c_str());
        libevdev_set_id_bustype(description.get(), BUS_VIRTUAL);
        enable(description.get(), EV_KEY, spec.keys);
        enable(description.get(), EV_REL, spec.relativeAxes);
        libevdev_uinput* created = nullptr;
        // With LIBEVDEV_UINPUT_OPEN_MANAGED libevdev opens /dev/uinput itself and closes it when
        // the device is destroyed, so no descriptor is kept here.
        const int result = libevdev_uinput_create_from_device(
            description.get(), LIBEVDEV_UINPUT_OPEN_MANAGED, &created);
        if (result < 0) {
            throw std::runtime_error("the virtual device \"" + spec.name +
                                     "\" cannot be made through /dev/uinput: " + errnoText(result));
        }
        // Both objects pass to the new device here, so dropping that device also removes it from
        // the system.
        return std::make_unique<UinputDevice>(
            spec.name, std::move(description),
            std::unique_ptr<libevdev_uinput, DestroyDevice>(created));
    }
};

}  // namespace

std::unique_ptr<VirtualDeviceFactory> createUinputDeviceFactory() {
    return std::make_unique<UinputDeviceFactory>();
}

}  // namespace glideon::platform
