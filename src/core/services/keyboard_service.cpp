#include "core/services/keyboard_service.h"

#include <cstdint>
#include <deque>
#include <utility>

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

// Texts that wait behind a running operation go out as one string: their escaped forms
// concatenated type the same keys. Key names are never merged: a name such as "+" or "^"
// would change the key after it.
void enqueue(Operation operation) {
    if (!state().typist) {
        return;  // shut down: nothing would ever take it
    }
    auto& waiting = state().waiting;
    if (operation.kind == Operation::Kind::Text && state().running && !waiting.empty() &&
        waiting.back().kind == Operation::Kind::Text) {
        waiting.back().keys += operation.keys;
    } else {
        waiting.push_back(std::move(operation));
    }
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
    enqueue({Operation::Kind::Text, escapeSendKeysText(text)});
    startNext();
}

void KeyboardService::pressKey(const std::string& key) {
    enqueue({Operation::Kind::Key, sendKeysForKeyName(key)});
    startNext();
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
