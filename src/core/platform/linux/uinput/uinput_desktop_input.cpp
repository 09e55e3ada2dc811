// The uinput back end: the pointer, the typist and the media keys made from one virtual mouse
// and one virtual keyboard.
#include "core/platform/linux/uinput/uinput_desktop_input.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/log/debug_log.h"
#include "core/platform/linux/keysym_typist.h"
#include "core/platform/linux/uinput/keymap_keys.h"
#include "core/platform/linux/uinput/uinput_cursor.h"
#include "core/platform/linux/uinput/uinput_keysym_sink.h"
#include "core/platform/linux/uinput/uinput_media_keys.h"

namespace glideon::platform {
namespace {

// A device that could not be made: every use says why.
class MissingDevice final : public VirtualDevice {
  public:
    explicit MissingDevice(std::string why) : why_(std::move(why)) {}
    void emit(std::uint16_t, std::uint16_t, std::int32_t) override {
        throw std::runtime_error(why_);
    }

  private:
    std::string why_;
};

// A device that cannot be made is replaced by a MissingDevice, so the constructor below still
// finishes and a failed mouse leaves the keyboard working. The result is shared because several
// users write to one device.
std::shared_ptr<VirtualDevice> makeDevice(VirtualDeviceFactory& factory,
                                          const VirtualDeviceSpec& spec) {
    try {
        return factory.create(spec);
    } catch (const std::exception& error) {
        debugLog(std::string("Input: uinput: ") + error.what());
        return std::make_shared<MissingDevice>(error.what());
    }
}

// The keymap of `names`, else libxkbcommon's default one, else none.
std::shared_ptr<const KeymapKeys> readKeymap(const KeyboardLayoutNames& names) {
    try {
        // The keymap is compiled inside the constructor, so a layout that fails throws here and
        // the log line below names only a layout that is really used.
        auto keys = std::make_shared<const KeymapKeys>(names);
        debugLog("Input: uinput types with the keyboard layout " + keys->description() + " (from " +
                 names.source + ")");
        return keys;
    } catch (const std::exception& error) {
        debugLog("Input: uinput: " + std::string(error.what()) +
                 "; typing with libxkbcommon's default layout instead of the one from " +
                 names.source);
    }
    try {
        return std::make_shared<const KeymapKeys>(KeyboardLayoutNames{});
    } catch (const std::exception& error) {
        debugLog("Input: uinput: " + std::string(error.what()) + "; no text can be typed");
        // An empty table rather than a null pointer: find gives nothing for each keysym, so
        // characters are skipped and counted while the pointer and the media keys go on working.
        return std::make_shared<const KeymapKeys>(
            KeymapKeys::none("no keyboard layout could be compiled"));
    }
}

// Every key of a keyboard (so that udev and the desktop take it for a full one), the media
// keys, and whatever else the layout uses.
VirtualDeviceSpec keyboardSpec(std::string name, const KeymapKeys& keys) {
    VirtualDeviceSpec spec{std::move(name), {}, {}};
    // Codes 1 to 248 end below BTN_MISC (256), so the loop adds no button that would make the
    // keyboard look like a mouse.
    for (std::uint16_t code = KEY_ESC; code <= KEY_MICMUTE; ++code) {
        spec.keys.push_back(code);
    }
    // The codes a device can send are fixed when it is made and the kernel drops events with
    // others, so a key the layout has above KEY_MICMUTE must be declared now.
    const auto more = keys.codes();
    spec.keys.insert(spec.keys.end(), more.begin(), more.end());
    const auto media = mediaKeyCodes();
    spec.keys.insert(spec.keys.end(), media.begin(), media.end());
    // unique removes only neighbours, so the list is sorted first: KEY_A (30), added by the loop
    // and again by a layout that types with it, ends up there once.
    std::sort(spec.keys.begin(), spec.keys.end());
    spec.keys.erase(std::unique(spec.keys.begin(), spec.keys.end()), spec.keys.end());
    return spec;
}

class UinputDesktopInput final : public DesktopInput {
  public:
    UinputDesktopInput(boost::asio::io_context& context, VirtualDeviceFactory& factory,
                       const UinputOptions& options)
        : context_(context),
          keys_(readKeymap(options.layout)),
          mouse_(makeDevice(factory, uinputMouseSpec(options.deviceName + " virtual mouse"))),
          keyboard_(makeDevice(factory,
                               keyboardSpec(options.deviceName + " virtual keyboard", *keys_))) {}

    std::unique_ptr<Cursor> createCursor() override { return createUinputCursor(mouse_); }
    std::shared_ptr<KeyTypist> createKeyTypist() override {
        // Each typist gets a sink with its own record of held keys, but the sinks and the media
        // keys all write to the same keyboard_.
        return createKeysymTypist(context_, createUinputKeysymSink(context_, keyboard_, keys_));
    }
    std::unique_ptr<MediaKeys> createMediaKeys() override {
        return createUinputMediaKeys(keyboard_);
    }

  private:
    boost::asio::io_context& context_;
    // Must stay declared before keyboard_: members are initialised in this order, and the
    // keyboard's spec is built from *keys_.
    std::shared_ptr<const KeymapKeys> keys_;
    std::shared_ptr<VirtualDevice> mouse_;
    std::shared_ptr<VirtualDevice> keyboard_;
};

}  // namespace

std::shared_ptr<DesktopInput> createUinputDesktopInput(boost::asio::io_context& context,
                                                       VirtualDeviceFactory& factory,
                                                       UinputOptions options) {
    return std::make_shared<UinputDesktopInput>(context, factory, options);
}

std::shared_ptr<DesktopInput> createUinputDesktopInput(boost::asio::io_context& context) {
    const auto factory = createUinputDeviceFactory();
    UinputOptions options;
    options.layout = systemKeyboardLayoutNames();
    // The factory is used only while the constructor runs, so it may go when this function
    // returns; the devices it made live on in the returned object.
    return createUinputDesktopInput(context, *factory, std::move(options));
}

}  // namespace glideon::platform
