// Keystrokes on an X display: the SendKeys string is read in full first (a rejected one types
// nothing), then typed through XTest a slice at a time, so the loop keeps serving other
// clients during a long text. Requests are typed one after another, in order.
#include "core/platform/linux/key_typist_x11.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/linux/send_keys_parser.h"
#include "core/platform/linux/x11_keyboard.h"

namespace glideon::platform {
namespace {

// Key presses typed before the loop gets a turn.
constexpr std::uint64_t keysPerSlice = 64;
// How long typing waits, once every spare keycode is bound, before it binds one again: time
// for applications to read the keys typed through the old bindings.
constexpr auto rebindDelay = std::chrono::milliseconds(200);

class X11KeyTypist final : public KeyTypist, public std::enable_shared_from_this<X11KeyTypist> {
  public:
    explicit X11KeyTypist(boost::asio::io_context& context)
        : context_(context), burstEnd_(context), rebindWait_(context) {}

    void typeKeys(const std::string& keys, TypingDone done) override {
        queue_.push_back({keys, std::move(done)});
        if (!busy_) {
            busy_ = true;
            boost::asio::post(context_, [self = shared_from_this()] { self->startNext(); });
        }
    }

    void clearInput(TypingDone done) override { typeKeys("^a{DELETE}", std::move(done)); }

    bool accepts(std::string_view keys) const override {
        try {
            parseSendKeys(keys);
            return true;
        } catch (const SendKeysError&) {
            return false;
        }
    }

  private:
    struct Request {
        std::string keys;
        TypingDone done;
    };

    void startNext() {
        if (queue_.empty()) {
            busy_ = false;
            armBurstEnd();
            return;
        }
        current_ = std::move(queue_.front());
        queue_.pop_front();
        burstEnd_.cancel();
        try {
            strokes_ = parseSendKeys(current_.keys);
            if (!keyboard_) {
                keyboard_ = X11Keyboard::open();
            }
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        stroke_ = 0;
        pressed_ = 0;
        typeSlice();
    }

    void typeSlice() {
        try {
            keyboard_->neutralizeLocks();
            std::uint64_t budget = keysPerSlice;
            while (stroke_ < strokes_.size() && budget > 0) {
                const SendKeysStroke& stroke = strokes_[stroke_];
                if (keyboard_->mustSettleBefore(stroke.keysym)) {
                    waitBeforeRebinding();
                    return;
                }
                holdOnly(stroke.modifiers);
                keyboard_->tapKeysym(stroke.keysym, held_);
                --budget;
                if (++pressed_ == stroke.repeat) {
                    pressed_ = 0;
                    ++stroke_;
                }
            }
            endSlice();
            if (stroke_ < strokes_.size()) {
                boost::asio::post(context_, [self = shared_from_this()] { self->typeSlice(); });
                return;
            }
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        finish(nullptr);
    }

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
        rebindWait_.async_wait([self = shared_from_this()](boost::system::error_code) {
            self->keyboard_->settle();
            self->typeSlice();
        });
    }

    // Presses and releases modifiers so that exactly `modifiers` are down.
    void holdOnly(unsigned modifiers) {
        if (const unsigned release = held_ & ~modifiers; release != 0) {
            keyboard_->releaseModifiers(release);
            held_ &= ~release;
        }
        if (const unsigned press = modifiers & ~held_; press != 0) {
            keyboard_->pressModifiers(press);
            held_ |= press;
        }
    }

    void finish(std::exception_ptr failure) {
        if (failure && keyboard_) {
            try {
                endSlice();
            } catch (...) {
                // The display itself failed: what it held went with it.
            }
        }
        held_ = 0;
        strokes_.clear();
        auto done = std::move(current_.done);
        current_ = {};
        boost::asio::post(context_, [done = std::move(done), failure] {
            if (done) {
                done(failure);
            }
        });
        boost::asio::post(context_, [self = shared_from_this()] { self->startNext(); });
    }

    void armBurstEnd() {
        if (!keyboard_) {
            return;
        }
        burstEnd_.expires_after(bindingLifetime);
        burstEnd_.async_wait([weak = weak_from_this()](boost::system::error_code error) {
            const auto self = weak.lock();
            if (!error && self && !self->busy_ && self->keyboard_) {
                self->keyboard_->endBurst();
            }
        });
    }

    boost::asio::io_context& context_;
    boost::asio::steady_timer burstEnd_;
    boost::asio::steady_timer rebindWait_;
    std::shared_ptr<X11Keyboard> keyboard_;
    std::deque<Request> queue_;
    bool busy_ = false;
    Request current_;
    std::vector<SendKeysStroke> strokes_;
    std::size_t stroke_ = 0;
    std::uint32_t pressed_ = 0;
    unsigned held_ = 0;
};

}  // namespace

std::shared_ptr<KeyTypist> createX11KeyTypist(boost::asio::io_context& context) {
    return std::make_shared<X11KeyTypist>(context);
}

}  // namespace glideon::platform
