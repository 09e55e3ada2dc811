/*
 * Turns keysym presses and releases into key events on the virtual keyboard. Each keysym is looked
 * up in the layout's table; a press first adds the Shift or AltGr its level needs and the typist
 * does not already hold, and a release lets those go after the key. Keysyms without a key are
 * counted between startRequest and endRequest, which logs one line for the lot.
 */
#include "core/platform/linux/uinput/uinput_keysym_sink.h"

#include <linux/input-event-codes.h>

#include <boost/asio/post.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/log/debug_log.h"

namespace glideon::platform {
namespace {

class UinputKeysymSink final : public KeysymSink {
  public:
    UinputKeysymSink(boost::asio::io_context& context, std::shared_ptr<VirtualDevice> keyboard,
                     std::shared_ptr<const KeymapKeys> keys)
        : context_(context), keyboard_(std::move(keyboard)), keys_(std::move(keys)) {}

    void startRequest() override { skipped_ = 0; }

    void endRequest() override {
        if (skipped_ > 0) {
            debugLog("Typing: skipped " + std::to_string(skipped_) +
                     (skipped_ == 1 ? " character: " : " characters: ") + keys_->whyMissing());
        }
        skipped_ = 0;
    }

    void sendKeysym(std::uint32_t keysym, bool pressed) override {
        const auto key = keys_->find(keysym);
        if (!key) {
            // Only the press counts, so a character's press and release make one skip, not two.
            skipped_ += pressed ? 1 : 0;
            return;
        }
        if (pressed) {
            press(*key);
        } else {
            release(*key);
        }
    }

    // A write to uinput has reached the kernel when it returns.
    void whenSent(std::function<void(std::exception_ptr)> sent) override {
        // Posted rather than called, so the callback never runs inside whenSent. It gets no error
        // because a failed write has already thrown from sendKeysym.
        boost::asio::post(context_, [sent = std::move(sent)] { sent(nullptr); });
    }

  private:
    void press(const KeymapKey& key) {
        // With Shift_L held by the typist, held is 1; a key that needs 3 (Shift and AltGr) then
        // gets only AltGr pressed.
        unsigned held = 0;
        for (const std::uint16_t code : held_) {
            held |= keys_->modifiersOf(code);
        }
        for (const unsigned modifier : {levelShift, levelThree}) {
            if ((key.modifiers & modifier) != 0 && (held & modifier) == 0) {
                // The value is there: the table gives a key a level modifier only when the keymap
                // has a key for that modifier.
                const std::uint16_t code = *keys_->modifierKey(modifier);
                keyboard_->emit(EV_KEY, code, 1);
                levelHeld_.push_back(code);
            }
        }
        keyboard_->emit(EV_KEY, key.code, 1);
        keyboard_->emit(EV_SYN, SYN_REPORT, 0);
        held_.push_back(key.code);
    }

    void release(const KeymapKey& key) {
        std::erase(held_, key.code);
        keyboard_->emit(EV_KEY, key.code, 0);
        // The level's modifiers go with the key, so that the next one starts from what the
        // typist holds.
        while (!levelHeld_.empty()) {
            // Last pressed, first released, and only after the key itself is up, so the key's
            // level does not change while it is down.
            const std::uint16_t code = levelHeld_.back();
            levelHeld_.pop_back();
            keyboard_->emit(EV_KEY, code, 0);
        }
        keyboard_->emit(EV_SYN, SYN_REPORT, 0);
    }

    boost::asio::io_context& context_;
    std::shared_ptr<VirtualDevice> keyboard_;
    std::shared_ptr<const KeymapKeys> keys_;
    // Keys down for the typist (its modifiers while it holds them), and the level modifiers
    // pressed for the key now down.
    std::vector<std::uint16_t> held_;
    std::vector<std::uint16_t> levelHeld_;
    std::uint64_t skipped_ = 0;
};

}  // namespace

std::shared_ptr<KeysymSink> createUinputKeysymSink(boost::asio::io_context& context,
                                                   std::shared_ptr<VirtualDevice> keyboard,
                                                   std::shared_ptr<const KeymapKeys> keys) {
    return std::make_shared<UinputKeysymSink>(context, std::move(keyboard), std::move(keys));
}

}  // namespace glideon::platform
