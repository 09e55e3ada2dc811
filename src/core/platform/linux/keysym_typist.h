#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "core/platform/key_typist.h"

namespace glideon::platform {

// Where a keysym typist's keys go: a back end that takes keysyms (the RemoteDesktop portal) or
// finds each one's key itself (uinput).
class KeysymSink {
  public:
    virtual ~KeysymSink() = default;
    // A request begins and ends (whether it was typed whole or failed): a sink that skips keys
    // it cannot type says so once per request, at its end, with how many it skipped.
    virtual void startRequest() {}
    virtual void endRequest() {}
    // Presses or releases the key of `keysym`. Throws std::runtime_error when it cannot be
    // sent; what was pressed before then is released by the typist.
    virtual void sendKeysym(std::uint32_t keysym, bool pressed) = 0;
    // Calls `sent` later on the loop, once what was sent so far has been taken, or with why
    // it failed: the typist sends its next slice only then.
    virtual void whenSent(std::function<void(std::exception_ptr failure)> sent) = 0;
};

// Types SendKeys strings as keysyms into `sink`: each stroke's modifiers (Shift_L, Control_L,
// Alt_L) pressed before it, the key pressed and released, modifiers released when the next
// stroke wants others and at the end. A rejected string types nothing; a long one goes a slice
// at a time, so the loop keeps serving other clients. Requests are typed in order.
std::shared_ptr<KeyTypist> createKeysymTypist(boost::asio::io_context& context,
                                              std::shared_ptr<KeysymSink> sink);

}  // namespace glideon::platform
