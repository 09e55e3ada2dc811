/*
 * Turns pointer, scroll, text and media-key input into notifications of one RemoteDesktopSession,
 * shared by the objects that PortalDesktopInput creates. They ask the session's ready before
 * sending, and that call also starts the request for access when none is running. Without a grant,
 * pointer input is dropped silently, while keys throw. createPortalDesktopInput builds the session
 * from the probe's connection and version.
 */
#include "core/platform/linux/portal/portal_desktop_input.h"

#include <linux/input-event-codes.h>

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "core/platform/config_folder.h"
#include "core/platform/linux/keysym_typist.h"
#include "core/platform/linux/portal/remote_desktop_session.h"

namespace glideon::platform {
namespace {

using Device = RemoteDesktopSession::Device;

// Smooth scrolling counts 10 units per wheel notch, as libinput and the desktops do.
constexpr double axisUnitsPerNotch = 10.0;
// A scroll that pauses this long has ended: the desktop is told, so that kinetic scrolling
// and scroll sequences in applications end too.
constexpr auto scrollEndAfter = std::chrono::milliseconds(150);

// One error for a dialog still open, a refusal and a grant without the keyboard, because ready
// answers only yes or no.
std::runtime_error notGranted() {
    return std::runtime_error("the RemoteDesktop portal has not granted input (yet)");
}

class PortalCursor final : public Cursor {
  public:
    PortalCursor(boost::asio::io_context& context, std::shared_ptr<RemoteDesktopSession> session)
        : session_(std::move(session)), scrollEnd_(context) {}

    // The portal moves the pointer only by amounts: its position is not known here.
    bool getCursorPos(CursorPoint&) override { return false; }
    void setCursorPos(std::int32_t, std::int32_t) override {}

    void moveBy(std::int64_t dx, std::int64_t dy) override {
        if (session_->ready(Device::pointer)) {
            session_->notifyPointerMotion(static_cast<double>(dx), static_cast<double>(dy));
        }
    }

    void mouseEvent(std::uint32_t flags) override {
        if (!session_->ready(Device::pointer)) {
            return;
        }
        // A flag that is not one of the left pair counts as the right button, and one that is not
        // a press counts as a release: mouseRightDown gives BTN_RIGHT pressed.
        const bool left = flags == mouseLeftDown || flags == mouseLeftUp;
        const bool press = flags == mouseLeftDown || flags == mouseRightDown;
        session_->notifyPointerButton(left ? BTN_LEFT : BTN_RIGHT, press);
    }

    void scrollWheel(std::int32_t horizontal, std::int32_t vertical) override {
        if (!session_->ready(Device::pointer)) {
            return;
        }
        // Input comes in parts of wheelDelta, which is one notch: a full wheelDelta becomes 10
        // units, half of it 5.
        const double perUnit = axisUnitsPerNotch / wheelDelta;
        session_->notifyPointerAxis(horizontal * perUnit, vertical * perUnit, false);
        // A new expiry cancels the wait still running, which then completes with an error and
        // sends nothing. A run of scroll calls so gets a single end, 150 ms after its last call.
        scrollEnd_.expires_after(scrollEndAfter);
        // The handler holds the session and not the cursor, which may be gone by then. ready is
        // asked again because the session may have ended during the wait, and notifyPointerAxis
        // would then throw.
        scrollEnd_.async_wait([session = session_](boost::system::error_code error) {
            if (!error && session->ready(Device::pointer)) {
                session->notifyPointerAxis(0.0, 0.0, true);
            }
        });
    }

    // Fractions of a notch scroll smoothly.
    std::int32_t wheelStep() const override { return 1; }

  private:
    std::shared_ptr<RemoteDesktopSession> session_;
    boost::asio::steady_timer scrollEnd_;
};

class PortalKeysymSink final : public KeysymSink {
  public:
    explicit PortalKeysymSink(std::shared_ptr<RemoteDesktopSession> session)
        : session_(std::move(session)) {}

    // Checked for presses and releases alike, so when the grant is lost between the two, the
    // release throws.
    void sendKeysym(std::uint32_t keysym, bool pressed) override {
        if (!session_->ready(Device::keyboard)) {
            throw notGranted();
        }
        session_->notifyKeyboardKeysym(keysym, pressed);
    }

    // The callback comes once the session's queue has run empty, or with the exception that ended
    // the session.
    void whenSent(std::function<void(std::exception_ptr)> sent) override {
        session_->whenSent(std::move(sent));
    }

  private:
    std::shared_ptr<RemoteDesktopSession> session_;
};

class PortalMediaKeys final : public MediaKeys {
  public:
    explicit PortalMediaKeys(std::shared_ptr<RemoteDesktopSession> session)
        : session_(std::move(session)) {}

    void press(std::uint8_t virtualKey) override {
        // Looked up before ready is asked, so that a code that is not a media key throws without
        // bringing up the desktop's dialog.
        const auto keysym = static_cast<std::uint32_t>(requireMediaKeysym(virtualKey));
        if (!session_->ready(Device::keyboard)) {
            throw notGranted();
        }
        // Both go into the session's queue, which sends the release only after the press has been
        // answered.
        session_->notifyKeyboardKeysym(keysym, true);
        session_->notifyKeyboardKeysym(keysym, false);
    }

  private:
    std::shared_ptr<RemoteDesktopSession> session_;
};

class PortalDesktopInput final : public DesktopInput {
  public:
    PortalDesktopInput(boost::asio::io_context& context,
                       std::shared_ptr<RemoteDesktopSession> session)
        : context_(context), session_(std::move(session)) {}

    std::unique_ptr<Cursor> createCursor() override {
        return std::make_unique<PortalCursor>(context_, session_);
    }
    std::shared_ptr<KeyTypist> createKeyTypist() override {
        return createKeysymTypist(context_, std::make_shared<PortalKeysymSink>(session_));
    }
    std::unique_ptr<MediaKeys> createMediaKeys() override {
        return std::make_unique<PortalMediaKeys>(session_);
    }

  private:
    // Held by reference and handed on to cursors and typists, so the context must outlive this
    // object.
    boost::asio::io_context& context_;
    std::shared_ptr<RemoteDesktopSession> session_;
};

// Where the portal's grant is kept between runs; nowhere when the user's folders are unknown.
std::filesystem::path restoreTokenFile() {
    try {
        return configFolder() / "portal-restore-token";
    } catch (const std::exception&) {
        // With an empty path the session neither reads nor keeps a token and does not ask for a
        // lasting grant.
        return {};
    }
}

}  // namespace

std::shared_ptr<DesktopInput> createPortalDesktopInput(boost::asio::io_context& context,
                                                       PortalProbe probe) {
    RemoteDesktopSession::Options options;
    options.version = probe.version;
    options.restoreTokenFile = restoreTokenFile();
    // The session takes weak pointers to itself for its callbacks, so a shared_ptr must own it.
    // The probe's connection moves into it rather than a second one being opened.
    return std::make_shared<PortalDesktopInput>(
        context,
        std::make_shared<RemoteDesktopSession>(context, std::move(probe.bus), std::move(options)));
}

}  // namespace glideon::platform
