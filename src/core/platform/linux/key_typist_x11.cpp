// Keystrokes on an X display, typed through XTest a slice at a time.
#include "core/platform/linux/key_typist_x11.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>

#include "core/platform/linux/send_keys_typist.h"
#include "core/platform/linux/x11_keyboard.h"

namespace glideon::platform {
namespace {

// How long typing waits, once every spare keycode is bound, before it binds one again: time
// for applications to read the keys typed through the old bindings.
constexpr auto rebindDelay = std::chrono::milliseconds(200);

class X11KeyTypist final : public SendKeysTypist {
  public:
    explicit X11KeyTypist(boost::asio::io_context& context)
        : SendKeysTypist(context), burstEnd_(context), rebindWait_(context) {}

  private:
    void beginRequest() override {
        burstEnd_.cancel();
        if (!keyboard_) {
            keyboard_ = X11Keyboard::open();
        }
    }

    void typeSlice() override {
        try {
            keyboard_->neutralizeLocks();
            std::uint64_t budget = keysPerSlice;
            for (const SendKeysStroke* stroke = currentStroke(); stroke != nullptr && budget > 0;
                 stroke = currentStroke()) {
                if (keyboard_->mustSettleBefore(stroke->keysym)) {
                    waitBeforeRebinding();
                    return;
                }
                holdOnly(stroke->modifiers);
                keyboard_->tapKeysym(stroke->keysym, held_);
                --budget;
                strokeTyped();
            }
            endSlice();
            if (currentStroke() != nullptr) {
                boost::asio::post(context_, [self = self<X11KeyTypist>()] { self->typeSlice(); });
                return;
            }
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        finish(nullptr);
    }

    void pressModifiers(unsigned modifiers, bool pressed) override {
        if (pressed) {
            keyboard_->pressModifiers(modifiers);
        } else {
            keyboard_->releaseModifiers(modifiers);
        }
    }

    void releaseAfterFailure() override {
        if (keyboard_) {
            endSlice();
        }
    }

    void queueEmpty() override { armBurstEnd(); }

    // Between slices the keyboard is the user's: whatever runs meanwhile (a click, a media
    // key) finds none of our modifiers down and the user's group and locks in place.
    void endSlice() {
        holdOnly(0);
        keyboard_->restoreLocks();
        keyboard_->flush();
    }

    // Every spare keycode is bound to a key typed in this burst: once the server has handled
    // those keys, applications get a moment to read them before a keycode is bound anew.
    void waitBeforeRebinding() {
        endSlice();
        keyboard_->sync();
        rebindWait_.expires_after(rebindDelay);
        rebindWait_.async_wait([self = self<X11KeyTypist>()](boost::system::error_code) {
            self->keyboard_->settle();
            self->typeSlice();
        });
    }

    void armBurstEnd() {
        if (!keyboard_) {
            return;
        }
        burstEnd_.expires_after(bindingLifetime);
        burstEnd_.async_wait([weak = std::weak_ptr<X11KeyTypist>(self<X11KeyTypist>())](
                                 boost::system::error_code error) {
            const auto self = weak.lock();
            if (!error && self && !self->busy() && self->keyboard_) {
                self->keyboard_->endBurst();
            }
        });
    }

    boost::asio::steady_timer burstEnd_;
    boost::asio::steady_timer rebindWait_;
    std::shared_ptr<X11Keyboard> keyboard_;
};

}  // namespace

std::shared_ptr<KeyTypist> createX11KeyTypist(boost::asio::io_context& context) {
    return std::make_shared<X11KeyTypist>(context);
}

}  // namespace glideon::platform
