// Test helper: holds the keyboard focus of $DISPLAY with one window over the screen and prints
// each key press it gets, one line each, for tests that type from outside (the browser tests):
//   ready
//   key KEYSYM MODIFIERS TEXT
// KEYSYM in hex; MODIFIERS "-" or some of S (Shift), C (Ctrl), A (Alt); TEXT the character
// the key types in UTF-8 ("\n" for Return), or the keysym's name in angle brackets.
// Runs until it is killed or the X server goes away.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/x11_key_recorder.h"

namespace {

std::string utf8(unsigned long codePoint) {
    std::string text;
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return text;
}

std::string typedText(unsigned long keysym) {
    if (keysym == XK_Return) {
        return "\\n";
    }
    if ((keysym > 0x20 && keysym < 0x7F) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return utf8(keysym);
    }
    if (keysym == 0x20) {
        return "space";  // a line's last field must not be blank
    }
    if ((keysym & 0xFF000000UL) == 0x01000000UL) {
        return utf8(keysym & 0x00FFFFFFUL);
    }
    const char* name = XKeysymToString(keysym);
    return std::string("<") + (name != nullptr ? name : "?") + ">";
}

}  // namespace

int main() {
    const char* display = std::getenv("DISPLAY");
    try {
        glideon::testing::X11KeyRecorder recorder(display != nullptr ? display : "");
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            for (const auto& key : recorder.keys(1, std::chrono::hours(1))) {
                std::string modifiers = std::string(key.shift ? "S" : "") +
                                        (key.control ? "C" : "") + (key.alt ? "A" : "");
                std::printf("key 0x%lx %s %s\n", key.keysym,
                            modifiers.empty() ? "-" : modifiers.c_str(),
                            typedText(key.keysym).c_str());
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "x11_key_recorder: %s\n", error.what());
        return 1;
    }
}
