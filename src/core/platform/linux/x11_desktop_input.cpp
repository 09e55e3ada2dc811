// XTest on the X display: the pointer, typing and the media keys share its connection.
#include <utility>

#include "core/platform/linux/cursor_x11.h"
#include "core/platform/linux/desktop_input.h"
#include "core/platform/linux/key_typist_x11.h"
#include "core/platform/linux/media_keys_x11.h"

namespace glideon::platform {
namespace {

// Hands out the three kinds of input for one X display. Only the cursor is given the display
// object; the typist and the media keys get just the io_context.
class X11DesktopInput final : public DesktopInput {
  public:
    X11DesktopInput(boost::asio::io_context& context, std::shared_ptr<X11Display> display)
        : context_(context), display_(std::move(display)) {}

    std::unique_ptr<Cursor> createCursor() override { return createX11Cursor(display_); }
    std::shared_ptr<KeyTypist> createKeyTypist() override { return createX11KeyTypist(context_); }
    std::unique_ptr<MediaKeys> createMediaKeys() override {
        return std::make_unique<X11MediaKeys>(context_);
    }

  private:
    // Kept by reference, so the io_context must outlive this object.
    boost::asio::io_context& context_;
    // X11Display::forEnvironment remembers its instances only weakly, so holding one here keeps
    // later callers on the same connection.
    std::shared_ptr<X11Display> display_;
};

}  // namespace

std::shared_ptr<DesktopInput> createX11DesktopInput(boost::asio::io_context& context,
                                                    std::shared_ptr<X11Display> display) {
    return std::make_shared<X11DesktopInput>(context, std::move(display));
}

}  // namespace glideon::platform
