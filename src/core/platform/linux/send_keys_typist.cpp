/*
 * Runs queued requests one at a time on the loop. typeKeys queues and, when idle, posts startNext,
 * which parses the keys, calls beginRequest and hands over to the back end's typeSlice; finish
 * then posts the callback and the next startNext. busy_ stays set until startNext finds the queue
 * empty, so there is only one such chain.
 */
#include "core/platform/linux/send_keys_typist.h"

#include <boost/asio/post.hpp>
#include <utility>

namespace glideon::platform {
void SendKeysTypist::typeKeys(const std::string& keys, TypingDone done) {
    queue_.push_back({keys, std::move(done)});
    if (!busy_) {
        busy_ = true;
        boost::asio::post(context_, [self = shared_from_this()] { self->startNext(); });
    }
}

void SendKeysTypist::clearInput(TypingDone done) {
    typeKeys("^a{DELETE}", std::move(done));
}

bool SendKeysTypist::accepts(std::string_view keys) const {
    try {
        parseSendKeys(keys);
        return true;
    } catch (const SendKeysError&) {
        return false;
    }
}

void SendKeysTypist::startNext() {
    if (queue_.empty()) {
        busy_ = false;
        queueEmpty();
        return;
    }
    current_ = std::move(queue_.front());
    queue_.pop_front();
    try {
        strokes_ = parseSendKeys(current_.keys);
        beginRequest();
        // Set only once beginRequest has returned, so a request that fails to parse or to begin
        // gets no endRequest.
        began_ = true;
    } catch (...) {
        finish(std::current_exception());
        return;
    }
    stroke_ = 0;
    pressed_ = 0;
    typeSlice();
}

void SendKeysTypist::holdOnly(unsigned wanted) {
    // With Shift down and Ctrl wanted, release is Shift and press is Ctrl; a modifier in both sets
    // is left alone.
    if (const unsigned release = held_ & ~wanted; release != 0) {
        held_ &= ~release;  // first: a release that throws is not tried again
        pressModifiers(release, false);
    }
    if (const unsigned press = wanted & ~held_; press != 0) {
        pressModifiers(press, true);
        held_ |= press;
    }
}

const SendKeysStroke* SendKeysTypist::currentStroke() const {
    return stroke_ < strokes_.size() ? &strokes_[stroke_] : nullptr;
}

void SendKeysTypist::strokeTyped() {
    if (++pressed_ == strokes_[stroke_].repeat) {
        pressed_ = 0;
        ++stroke_;
    }
}

void SendKeysTypist::finish(std::exception_ptr failure) {
    if (failure) {
        try {
            releaseAfterFailure();  // nothing of ours stays down
        } catch (...) {
            // The back end itself failed: what it held went with it.
        }
    }
    held_ = 0;
    strokes_.clear();
    if (began_) {
        began_ = false;
        endRequest();
    }
    auto done = std::move(current_.done);
    current_ = {};
    boost::asio::post(context_, [done = std::move(done), failure] {
        if (done) {
            done(failure);
        }
    });
    // busy_ is still set, so a request queued by the callback waits for this call instead of
    // posting its own.
    boost::asio::post(context_, [self = shared_from_this()] { self->startNext(); });
}

}  // namespace glideon::platform
