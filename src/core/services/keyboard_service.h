#pragma once

#include <memory>
#include <string>

#include "core/platform/key_typist.h"

namespace glideon {

// Types on the PC what the phone asks for: free text, a named key, or emptying the focused
// field. Each operation becomes a SendKeys string for the typist back end. Operations run one
// after another in the order of the calls, so the keystrokes of several messages arrive in
// their order; while one runs, texts waiting behind it are merged into one string. A message
// that asks for more than 10,000 key presses is refused with a log line; every other failure
// is dropped without one. Program-wide state on the core loop.
class KeyboardService {
  public:
    // Resets the state, takes the typist back end, and enters the handlers of the keyboard
    // messages into the dispatcher's table.
    static void initialize(std::shared_ptr<platform::KeyTypist> typist);
    // Drops what waits and lets go of the typist; a request still running ends unobserved.
    static void shutdown();

    static void pressText(const std::string& text);
    static void pressKey(const std::string& key);
    static void clearInput();

  private:
    static void registerMessageHandlers();
    static void startNext();
};

}  // namespace glideon
