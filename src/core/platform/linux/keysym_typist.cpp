// Keystrokes as keysyms for back ends that take them whole: the SendKeys string is read in
// full first (a rejected one types nothing), then sent a slice at a time, each slice only after
// the sink has taken the one before, so the loop keeps serving other clients and a long text
// never piles up in a queue.
#include "core/platform/linux/keysym_typist.h"

#include <X11/keysym.h>

#include <array>
#include <boost/asio/post.hpp>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/linux/send_keys_parser.h"

namespace glideon::platform {
namespace {

// Key presses sent before the sink must take them.
constexpr std::uint64_t keysPerSlice = 64;

constexpr std::array<std::pair<unsigned, std::uint32_t>, 3> modifierKeysyms{{
    {modifierShift, XK_Shift_L},
    {modifierControl, XK_Control_L},
    {modifierAlt, XK_Alt_L},
}};

class KeysymTypist final : public KeyTypist, public std::enable_shared_from_this<KeysymTypist> {
  public:
    KeysymTypist(boost::asio::io_context& context, std::shared_ptr<KeysymSink> sink)
        : context_(context), sink_(std::move(sink)) {}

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
            return;
        }
        current_ = std::move(queue_.front());
        queue_.pop_front();
        try {
            strokes_ = parseSendKeys(current_.keys);
            sink_->startRequest();
            started_ = true;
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
            std::uint64_t budget = keysPerSlice;
            while (stroke_ < strokes_.size() && budget > 0) {
                const SendKeysStroke& stroke = strokes_[stroke_];
                holdOnly(stroke.modifiers);
                const auto keysym = static_cast<std::uint32_t>(stroke.keysym);
                sink_->sendKeysym(keysym, true);
                sink_->sendKeysym(keysym, false);
                --budget;
                if (++pressed_ == stroke.repeat) {
                    pressed_ = 0;
                    ++stroke_;
                }
            }
            if (stroke_ == strokes_.size()) {
                holdOnly(0);
            }
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        sink_->whenSent([self = shared_from_this()](std::exception_ptr failure) {
            if (failure) {
                self->finish(failure);
            } else if (self->stroke_ < self->strokes_.size()) {
                self->typeSlice();
            } else {
                self->finish(nullptr);
            }
        });
    }

    // Presses and releases modifiers so that exactly `modifiers` are down.
    void holdOnly(unsigned modifiers) {
        for (const auto& [bit, keysym] : modifierKeysyms) {
            if ((held_ & bit) != 0 && (modifiers & bit) == 0) {
                held_ &= ~bit;
                sink_->sendKeysym(keysym, false);
            }
        }
        for (const auto& [bit, keysym] : modifierKeysyms) {
            if ((modifiers & bit) != 0 && (held_ & bit) == 0) {
                sink_->sendKeysym(keysym, true);
                held_ |= bit;
            }
        }
    }

    void finish(std::exception_ptr failure) {
        if (failure) {
            try {
                holdOnly(0);  // nothing of ours stays down
            } catch (...) {
                // The sink is gone, and what it held with it.
            }
        }
        held_ = 0;
        strokes_.clear();
        if (started_) {
            started_ = false;
            sink_->endRequest();
        }
        auto done = std::move(current_.done);
        current_ = {};
        boost::asio::post(context_, [done = std::move(done), failure] {
            if (done) {
                done(failure);
            }
        });
        boost::asio::post(context_, [self = shared_from_this()] { self->startNext(); });
    }

    boost::asio::io_context& context_;
    std::shared_ptr<KeysymSink> sink_;
    std::deque<Request> queue_;
    bool busy_ = false;
    Request current_;
    std::vector<SendKeysStroke> strokes_;
    std::size_t stroke_ = 0;
    std::uint32_t pressed_ = 0;
    unsigned held_ = 0;
    bool started_ = false;  // the sink was told that the current request began
};

}  // namespace

std::shared_ptr<KeyTypist> createKeysymTypist(boost::asio::io_context& context,
                                              std::shared_ptr<KeysymSink> sink) {
    return std::make_shared<KeysymTypist>(context, std::move(sink));
}

}  // namespace glideon::platform
