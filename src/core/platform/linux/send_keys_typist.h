#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/key_typist.h"
#include "core/platform/linux/send_keys_parser.h"

namespace glideon::platform {

// What the Linux typists share: requests typed one after another in order, each SendKeys
// string read in full first (a rejected one types nothing), then typed by the back end a slice
// at a time, so the loop keeps serving other clients during a long text. A back end implements
// the slices and the modifier keys; `done` runs on the loop after each request.
class SendKeysTypist : public KeyTypist, public std::enable_shared_from_this<SendKeysTypist> {
  public:
    void typeKeys(const std::string& keys, TypingDone done) override;
    void clearInput(TypingDone done) override;
    bool accepts(std::string_view keys) const override;

  protected:
    explicit SendKeysTypist(boost::asio::io_context& context) : context_(context) {}

    // Key presses typed before the loop gets a turn.
    static constexpr std::uint64_t keysPerSlice = 64;

    // A request begins (its strokes are read); may throw to fail it.
    virtual void beginRequest() = 0;
    // A request that began has ended, typed whole or failed.
    virtual void endRequest() {}
    // Types from the current stroke on; ends by calling `finish`, now or later.
    virtual void typeSlice() = 0;
    // Presses or releases the modifiers of `modifiers` (a set of the parser's bits). May throw.
    virtual void pressModifiers(unsigned modifiers, bool pressed) = 0;
    // Every request is typed.
    virtual void queueEmpty() {}
    // A request failed: releases what it holds (the modifiers, by default).
    virtual void releaseAfterFailure() { holdOnly(0); }

    template <class Typist>
    std::shared_ptr<Typist> self() {
        return std::static_pointer_cast<Typist>(shared_from_this());
    }

    // Presses and releases modifiers so that exactly `modifiers` are down.
    void holdOnly(unsigned modifiers);
    // Whether a request is being typed or waits.
    bool busy() const { return busy_; }
    // The stroke to type next, or null when all are typed.
    const SendKeysStroke* currentStroke() const;
    // Counts one press of the current stroke, moving on after its last repeat.
    void strokeTyped();
    // Ends the current request (releasing what it holds after a failure) and starts the next.
    void finish(std::exception_ptr failure);

    boost::asio::io_context& context_;
    // Modifiers down, as bits of the parser's set.
    unsigned held_ = 0;

  private:
    struct Request {
        std::string keys;
        TypingDone done;
    };

    void startNext();

    std::deque<Request> queue_;
    bool busy_ = false;
    Request current_;
    std::vector<SendKeysStroke> strokes_;
    std::size_t stroke_ = 0;
    std::uint32_t pressed_ = 0;
    bool began_ = false;  // beginRequest succeeded for the current request
};

}  // namespace glideon::platform
