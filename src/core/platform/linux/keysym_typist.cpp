// Keystrokes as keysyms for back ends that take them whole: each slice goes out only after the
// sink has taken the one before, so a long text never piles up in a queue.
#include "core/platform/linux/keysym_typist.h"

#include <X11/keysym.h>

#include <array>
#include <utility>

#include "core/platform/linux/send_keys_typist.h"

namespace glideon::platform {
namespace {

constexpr std::array<std::pair<unsigned, std::uint32_t>, 3> modifierKeysyms{{
    {modifierShift, XK_Shift_L},
    {modifierControl, XK_Control_L},
    {modifierAlt, XK_Alt_L},
}};

class KeysymTypist final : public SendKeysTypist {
  public:
    KeysymTypist(boost::asio::io_context& context, std::shared_ptr<KeysymSink> sink)
        : SendKeysTypist(context), sink_(std::move(sink)) {}

  private:
    void beginRequest() override { sink_->startRequest(); }
    void endRequest() override { sink_->endRequest(); }

    // Queues up to keysPerSlice strokes, then hands control to the sink; its answer starts the
    // next slice or finishes the request.
    void typeSlice() override {
        try {
            std::uint64_t budget = keysPerSlice;
            for (const SendKeysStroke* stroke = currentStroke(); stroke != nullptr && budget > 0;
                 stroke = currentStroke()) {
                holdOnly(stroke->modifiers);
                const auto keysym = static_cast<std::uint32_t>(stroke->keysym);
                sink_->sendKeysym(keysym, true);
                sink_->sendKeysym(keysym, false);
                --budget;
                // Moves on to the next stroke only after press and release were both accepted, as
                // `stroke` is read until then.
                strokeTyped();
            }
            // Modifiers stay held from one slice to the next and are let go after the last stroke,
            // before whenSent, so that a failure to send the release is reported too.
            if (currentStroke() == nullptr) {
                holdOnly(0);
            }
        } catch (...) {
            // A throwing sink ends the request at once; whenSent is not asked, so no further slice
            // follows.
            finish(std::current_exception());
            return;
        }
        // The captured `self` keeps the typist alive until the sink answers. The answer comes
        // later on the loop, so slices do not nest on the stack however long the text is.
        sink_->whenSent([self = self<KeysymTypist>()](std::exception_ptr failure) {
            if (failure) {
                self->finish(failure);
            } else if (self->currentStroke() != nullptr) {
                self->typeSlice();
            } else {
                self->finish(nullptr);
            }
        });
    }

    void pressModifiers(unsigned modifiers, bool pressed) override {
        // Several bits may be set at once: Shift with Control sends Shift_L, then Control_L, in
        // table order for pressing and releasing alike.
        for (const auto& [modifier, keysym] : modifierKeysyms) {
            if ((modifiers & modifier) != 0) {
                sink_->sendKeysym(keysym, pressed);
            }
        }
    }

    std::shared_ptr<KeysymSink> sink_;
};

}  // namespace

std::shared_ptr<KeyTypist> createKeysymTypist(boost::asio::io_context& context,
                                              std::shared_ptr<KeysymSink> sink) {
    return std::make_shared<KeysymTypist>(context, std::move(sink));
}

}  // namespace glideon::platform
