#include "core/services/keyboard_service.h"

#include <cstdint>
#include <deque>
#include <utility>

#include "core/log/debug_log.h"
#include "core/services/send_keys_count.h"
#include "core/services/send_keys_text.h"

namespace glideon {
namespace {

struct Operation {
    enum class Kind { Text, Key, Clear };
    Kind kind = Kind::Text;
    std::string keys;  // SendKeys notation; empty for Clear
};

struct KeyboardState {
    std::shared_ptr<platform::KeyTypist> typist;
    std::deque<Operation> waiting;
    bool running = false;
    // Tells the completion of a request from before a shutdown from a current one.
    std::uint64_t generation = 0;
};

KeyboardState& state() {
    static KeyboardState instance;
    return instance;
}

// A message may ask for any repeat count ("{a 2000000000}"); typing one would hold the
// keyboard, and every message behind it, for days. Far above a pasted page or a field erased
// at once.
constexpr std::uint64_t maxKeysPerMessage = 10000;

// Whether the keys of one message may be typed; says why in the log when not.
bool withinKeyLimit(const std::string& keys) {
    const std::uint64_t count = sendKeysPressCount(keys);
    if (count <= maxKeysPerMessage) {
        return true;
    }
    debugLog("Refused to type " + std::to_string(count) + " keys from one message (at most " +
             std::to_string(maxKeysPerMessage) + ")");
    return false;
}

// Texts that wait behind a running operation go out as one string: their escaped forms
// concatenated type the same keys. Each text is checked on its own first, so one the typist
// would refuse is dropped alone instead of sinking the texts merged with it; and texts stay
// apart where their merged string would be refused (too long for one child). Key names are
// never merged: a name such as "+" or "^" would change the key after it.
void enqueue(Operation operation) {
    auto& current = state();
    if (!current.typist) {
        return;  // shut down: nothing would ever take it
    }
    auto& waiting = current.waiting;
    if (operation.kind == Operation::Kind::Text) {
        if (!current.typist->accepts(operation.keys)) {
            return;  // typed nothing, as the typist would have
        }
        if (current.running && !waiting.empty() && waiting.back().kind == Operation::Kind::Text) {
            std::string merged = waiting.back().keys + operation.keys;
            if (current.typist->accepts(merged)) {
                waiting.back().keys = std::move(merged);
                return;
            }
        }
    }
    waiting.push_back(std::move(operation));
}

}  // namespace

void KeyboardService::initialize(std::shared_ptr<platform::KeyTypist> typist) {
    shutdown();
    state().typist = std::move(typist);
    registerMessageHandlers();
}

void KeyboardService::shutdown() {
    auto& current = state();
    current.typist.reset();
    current.waiting.clear();
    current.running = false;
    ++current.generation;
}

void KeyboardService::pressText(const std::string& text) {
    std::string keys = escapeSendKeysText(text);
    if (withinKeyLimit(keys)) {
        enqueue({Operation::Kind::Text, std::move(keys)});
        startNext();
    }
}

void KeyboardService::pressKey(const std::string& key) {
    std::string keys = sendKeysForKeyName(key);
    if (withinKeyLimit(keys)) {
        enqueue({Operation::Kind::Key, std::move(keys)});
        startNext();
    }
}

void KeyboardService::clearInput() {
    enqueue({Operation::Kind::Clear, {}});
    startNext();
}

void KeyboardService::startNext() {
    auto& current = state();
    if (current.running || current.waiting.empty() || !current.typist) {
        return;
    }
    Operation operation = std::move(current.waiting.front());
    current.waiting.pop_front();
    current.running = true;
    // The outcome is not looked at: a failed request ends like a finished one.
    auto done = [generation = current.generation](std::exception_ptr) {
        if (generation != state().generation) {
            return;
        }
        state().running = false;
        startNext();
    };
    try {
        if (operation.kind == Operation::Kind::Clear) {
            current.typist->clearInput(std::move(done));
        } else {
            current.typist->typeKeys(operation.keys, std::move(done));
        }
    } catch (...) {
        current.running = false;
        startNext();
    }
}

}  // namespace glideon
