#pragma once

#include <boost/asio/io_context.hpp>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace glideon::platform {

// Runs on the loop once a typing request has ended: with nothing on success, or with what went
// wrong (the notation was rejected, the desktop could not be reached, the child failed to start).
using TypingDone = std::function<void(std::exception_ptr failure)>;

// Types keystrokes, written in the key notation of .NET's System.Windows.Forms.SendKeys, into
// whatever window has the keyboard focus. A string that breaks the notation is rejected before
// anything is typed. Never blocks the loop; `done` always runs later on the loop, never inside
// the call.
class KeyTypist {
  public:
    virtual ~KeyTypist() = default;
    virtual void typeKeys(const std::string& keys, TypingDone done) = 0;
    // Whether `keys` gets past the checks that would reject it before anything is typed (the
    // notation, the characters, the size of one request). Synchronous and without effect.
    virtual bool accepts(std::string_view keys) const = 0;
    // Selects everything in the focused field and deletes it: Ctrl+A, then Delete.
    virtual void clearInput(TypingDone done) = 0;
};

// The typist of this operating system's desktop, bound to the core loop.
std::shared_ptr<KeyTypist> createSystemKeyTypist(boost::asio::io_context& context);

// The Windows typist: one "powershell" child per request, found by the system's search, runs
// the key script. Built everywhere, so it can be measured against a stand-in powershell.
std::shared_ptr<KeyTypist> createPowerShellKeyTypist(boost::asio::io_context& context);

}  // namespace glideon::platform
