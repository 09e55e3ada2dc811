#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "core/log/debug_log.h"
#include "core/log/escape_control_characters.h"

namespace glideon {

// Runs `work` and turns whatever it throws into one log line, `prefix` + the description, so
// that nothing thrown by a callback or a handler leaves a completion handler of the loop.
// Returns false when `work` threw.
template <typename Work>
bool guardedCall(std::string_view prefix, Work&& work) noexcept {
    try {
        try {
            std::forward<Work>(work)();
            return true;
        } catch (const std::exception& error) {
            debugLog(std::string(prefix) + escapeControlCharacters(error.what()));
        } catch (...) {
            debugLog(std::string(prefix) + "unknown error");
        }
    } catch (...) {
        // Not even the log line could be written (out of memory): drop it.
    }
    return false;
}

}  // namespace glideon
