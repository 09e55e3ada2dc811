// The Linux input back end, chosen once per core loop from the session and what can be
// reached; the pointer, the typist and the media keys are all made from it.
#include "core/platform/linux/desktop_input.h"

#include <boost/asio/execution_context.hpp>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

#include "core/log/debug_log.h"
#include "core/platform/linux/input_back_end_choice.h"
#include "core/platform/linux/portal/portal_desktop_input.h"
#include "core/platform/linux/uinput/uinput_desktop_input.h"
#include "core/platform/linux/uinput/uinput_probe.h"
#include "core/platform/linux/x11_display.h"

namespace glideon::platform {
namespace {

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The choice kept with the loop's context: made at the first ask, gone with the context.
class DesktopInputChoice final : public boost::asio::execution_context::service {
  public:
    using key_type = DesktopInputChoice;
    static inline boost::asio::execution_context::id id;

    explicit DesktopInputChoice(boost::asio::execution_context& context) : service(context) {}

    std::shared_ptr<DesktopInput> get(boost::asio::io_context& context) {
        std::lock_guard lock(mutex_);
        if (!input_) {
            input_ = choose(context);
        }
        return input_;
    }

  private:
    void shutdown() override { input_.reset(); }

    static std::shared_ptr<DesktopInput> choose(boost::asio::io_context& context) {
        std::shared_ptr<X11Display> display;
        PortalProbe portal;
        InputProbes probes;
        probes.forced = environment("GLIDEON_INPUT");
        probes.wayland =
            isWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
        probes.x11 = [&display]() -> BackEndProbe {
            try {
                auto opened = X11Display::forEnvironment();
                opened->get();
                display = std::move(opened);
                return {true, display->name()};
            } catch (const std::exception& error) {
                return {false, error.what()};
            }
        };
        probes.portal = [&portal] {
            portal = probeRemoteDesktopPortal();
            return portal.probe;
        };
        probes.uinput = [] { return probeUinput(); };
        const InputChoice choice = chooseInputBackEnd(probes);
        debugLog(choice.logLine);
        switch (choice.backEnd) {
            case InputBackEnd::x11:
                return createX11DesktopInput(context, std::move(display));
            case InputBackEnd::portal:
                return createPortalDesktopInput(context, std::move(portal));
            case InputBackEnd::uinput:
                return createUinputDesktopInput(context);
            case InputBackEnd::none:
                break;
        }
        // With nothing else to use, X11 stays: each use fails with the reason, and a display
        // that can be opened later (an X server that starts after us) is used then.
        return createX11DesktopInput(context, nullptr);
    }

    std::mutex mutex_;
    std::shared_ptr<DesktopInput> input_;
};

}  // namespace

std::shared_ptr<DesktopInput> sharedDesktopInput(boost::asio::io_context& context) {
    return boost::asio::use_service<DesktopInputChoice>(context).get(context);
}

std::unique_ptr<Cursor> createSystemCursor(boost::asio::io_context& context) {
    return sharedDesktopInput(context)->createCursor();
}

std::shared_ptr<KeyTypist> createSystemKeyTypist(boost::asio::io_context& context) {
    return sharedDesktopInput(context)->createKeyTypist();
}

}  // namespace glideon::platform
