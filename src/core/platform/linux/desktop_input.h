#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>

#include "core/platform/cursor.h"
#include "core/platform/key_typist.h"
#include "core/platform/linux/media_keys.h"

namespace glideon::platform {

// One back end that puts the phone's input on this desktop (X11, the RemoteDesktop portal,
// uinput): the pointer, the typist and the media keys made from it share its connection, so
// that what they send arrives in the order it was sent.
class DesktopInput {
  public:
    virtual ~DesktopInput() = default;
    virtual std::unique_ptr<Cursor> createCursor() = 0;
    virtual std::shared_ptr<KeyTypist> createKeyTypist() = 0;
    virtual std::unique_ptr<MediaKeys> createMediaKeys() = 0;
};

// The back end of this desktop for `context`'s loop, chosen at the first call by the session
// and what can be reached (GLIDEON_INPUT forces one), with one log line naming it or why there
// is none. Later calls get the same one for as long as the loop's context lives.
std::shared_ptr<DesktopInput> sharedDesktopInput(boost::asio::io_context& context);

class X11Display;

// XTest on `display`; without one (nothing could be used) on the display of DISPLAY, looked
// for at each use until it opens.
std::shared_ptr<DesktopInput> createX11DesktopInput(boost::asio::io_context& context,
                                                    std::shared_ptr<X11Display> display);

}  // namespace glideon::platform
