/*
 * Checks how parseSendKeys turns SendKeys notation into strokes, each a keysym with modifier bits
 * and a repeat count. Two tables drive the parameterized tests: accepted strings are compared with
 * their full stroke list, refused ones with the exact text of the SendKeysError. A further test
 * parses a mebibyte of mixed text. The printing helpers keep control bytes and very long inputs
 * readable in test names and failures.
 */
#include "core/platform/linux/send_keys_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/linux/x11_keyboard.h"

// Xlib's keysym names, last: its macros clash with other headers.
#include <X11/keysym.h>

namespace glideon::platform {

// How gtest shows a stroke.
void PrintTo(const SendKeysStroke& stroke, std::ostream* out) {
    *out << "{0x" << std::hex << stroke.keysym << std::dec << " mods " << stroke.modifiers << " x"
         << stroke.repeat << "}";
}

namespace {

using Strokes = std::vector<SendKeysStroke>;

// Bit flags, combined with | where several modifiers hold for one key.
constexpr unsigned shift = X11Keyboard::shift;
constexpr unsigned ctrl = X11Keyboard::control;
constexpr unsigned alt = X11Keyboard::alt;

// The string with bytes outside printable ASCII as \xNN, cut after 40 bytes.
std::string printable(std::string_view keys) {
    std::string text;
    // The cut may fall inside a UTF-8 character, which does no harm here because each of its bytes
    // is escaped separately.
    for (const char c : keys.substr(0, 40)) {
        // Where char is signed, a byte such as 0xE9 would be negative and print with leading FFs,
        // so it is made unsigned first.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            // An escape takes four characters and the terminating NUL, so it fits.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    // Gives the full length, not the length shown.
    return keys.size() > 40 ? text + "... (" + std::to_string(keys.size()) + " bytes)" : text;
}

// Fields left out of a stroke take SendKeysStroke's defaults, so {'a'} is a plain key without
// modifiers.
struct Accepted {
    const char* keys;
    Strokes strokes;
};

void PrintTo(const Accepted& testCase, std::ostream* out) {
    *out << '"' << printable(testCase.keys) << '"';
}

class SendKeysAccepted : public ::testing::TestWithParam<Accepted> {};

// An exception from the parser also fails the case.
TEST_P(SendKeysAccepted, ReadsTheKeys) {
    EXPECT_EQ(parseSendKeys(GetParam().keys), GetParam().strokes) << GetParam().keys;
}

// Groups nest and add their modifiers: in "^(a%(b)c)d", a has ctrl, b has ctrl and alt, c is back
// to ctrl and d has none. A repeat count stays in one stroke, so even 2147483647 makes a list of
// one, and a count of 0 makes no stroke. Beyond Latin-1 the keysym is 0x1000000 plus the code
// point: U+4F60 becomes 0x1004F60.
INSTANTIATE_TEST_SUITE_P(
    Notation, SendKeysAccepted,
    ::testing::Values(
        Accepted{"", {}}, Accepted{"aB1 ", {{'a'}, {'B'}, {'1'}, {' '}}},
        // Modifiers hold for the next key only, or for a whole group.
        Accepted{"+ab", {{'a', shift}, {'b'}}}, Accepted{"^a", {{'a', ctrl}}},
        Accepted{"%{F4}", {{XK_F4, alt}}}, Accepted{"+^%x", {{'x', shift | ctrl | alt}}},
        Accepted{"+(ab)c", {{'a', shift}, {'b', shift}, {'c'}}},
        Accepted{"^(a%(b)c)d", {{'a', ctrl}, {'b', ctrl | alt}, {'c', ctrl}, {'d'}}},
        Accepted{"()", {}},
        Accepted{"a+", {{'a'}}},  // a modifier with no key after it types nothing
        // Enter, line feed and tab.
        Accepted{"~a\nb\tc", {{XK_Return}, {'a'}, {XK_Return}, {'b'}, {XK_Tab}, {'c'}}},
        Accepted{"+~", {{XK_Return, shift}}},
        // Escaped characters, including the braces themselves.
        Accepted{"{+}{^}{%}{~}{(}{)}{[}{]}",
                 {{'+'}, {'^'}, {'%'}, {'~'}, {'('}, {')'}, {'['}, {']'}}},
        Accepted{"{{}x{}}", {{'{'}, {'x'}, {'}'}}},
        Accepted{"[x]", {{'['}, {'x'}, {']'}}},  // SendKeys types bare brackets too
        // Names, in any case, with and without a repeat count.
        Accepted{
            "{ENTER}{enter}{Tab}{BS}{BKSP}{BACKSPACE}",
            {{XK_Return}, {XK_Return}, {XK_Tab}, {XK_BackSpace}, {XK_BackSpace}, {XK_BackSpace}}},
        Accepted{"{DEL}{DELETE}{INS}{INSERT}{HOME}{END}{PGUP}{PGDN}",
                 {{XK_Delete},
                  {XK_Delete},
                  {XK_Insert},
                  {XK_Insert},
                  {XK_Home},
                  {XK_End},
                  {XK_Page_Up},
                  {XK_Page_Down}}},
        Accepted{"{UP}{DOWN}{LEFT}{RIGHT}{ESC}{ESCAPE}{F1}{F16}",
                 {{XK_Up},
                  {XK_Down},
                  {XK_Left},
                  {XK_Right},
                  {XK_Escape},
                  {XK_Escape},
                  {XK_F1},
                  {XK_F16}}},
        Accepted{"{CAPSLOCK}{NUMLOCK}{SCROLLLOCK}{PRTSC}{BREAK}{HELP}{CLEAR}",
                 {{XK_Caps_Lock},
                  {XK_Num_Lock},
                  {XK_Scroll_Lock},
                  {XK_Print},
                  {XK_Break},
                  {XK_Help},
                  {XK_Clear}}},
        Accepted{"{ADD}{SUBTRACT}{MULTIPLY}{DIVIDE}",
                 {{XK_KP_Add}, {XK_KP_Subtract}, {XK_KP_Multiply}, {XK_KP_Divide}}},
        Accepted{"{BACKSPACE 3}", {{XK_BackSpace, 0, 3}}}, Accepted{"+{a  12}", {{'a', shift, 12}}},
        Accepted{"{x 0}y", {{'y'}}}, Accepted{"{LEFT 2147483647}", {{XK_Left, 0, 2147483647}}},
        // Any character types itself: Latin-1 by its own keysym, the rest by Unicode keysyms.
        Accepted{"é你😀", {{0xE9}, {0x1004F60}, {0x101F600}}}, Accepted{"{你}", {{0x1004F60}}}));

TEST(SendKeysNotation, ReadsAMebibyteOfTextAsOneKeyPerCharacter) {
    std::string text;
    // Each round adds 7 bytes (1 for a, 3 for {+}, 3 for the Chinese character) and should yield 3
    // strokes. The loop ends after 149797 rounds, at 1048579 bytes, so 449391 strokes are
    // expected.
    while (text.size() < (1U << 20)) {
        text += "a{+}\xE4\xBD\xA0";  // "a+你"
    }
    const auto strokes = parseSendKeys(text);
    // Must hold before single strokes are read below.
    ASSERT_EQ(strokes.size(), text.size() / 7 * 3);
    EXPECT_EQ(strokes[1], (SendKeysStroke{'+'}));
    EXPECT_EQ(strokes.back(), (SendKeysStroke{0x1004F60}));
}

// The keys are a std::string because some cases are built at run time, such as a thousand braces.
struct Rejected {
    std::string keys;
    const char* reason;
};

void PrintTo(const Rejected& testCase, std::ostream* out) {
    *out << '"' << printable(testCase.keys) << '"';
}

class SendKeysRejected : public ::testing::TestWithParam<Rejected> {};

// Only SendKeysError counts as a refusal; another exception type passes the handler by and fails
// the test.
TEST_P(SendKeysRejected, SaysWhy) {
    try {
        parseSendKeys(GetParam().keys);
        // Reached only when the parser did not throw.
        ADD_FAILURE() << "accepted " << GetParam().keys;
    } catch (const SendKeysError& error) {
        // Compares the characters of both C strings, not their addresses.
        EXPECT_STREQ(error.what(), GetParam().reason) << GetParam().keys;
    }
}

// A modifier may not be repeated while it already holds, so "^(a^b)" fails at the inner sign just
// as "++a" does. 2147483648 is one more than the largest accepted count. Byte positions count from
// 0, so "ab\xFF" breaks at byte 2. The bytes C2 85 are valid UTF-8 and are refused as a control
// character instead. An overlong key name is shortened in the message.
INSTANTIATE_TEST_SUITE_P(
    Notation, SendKeysRejected,
    ::testing::Values(Rejected{"{", "\"{\" without a closing \"}\""},
                      Rejected{"ab{ENTER", "\"{\" without a closing \"}\""},
                      Rejected{"{}", "unknown key name {}"},
                      Rejected{"}", "\"}\" without an opening \"{\""},
                      Rejected{"a}b", "\"}\" without an opening \"{\""},
                      Rejected{"(a", "\"(\" without a closing \")\""},
                      Rejected{"a)", "\")\" without an opening \"(\""},
                      Rejected{"++a", "\"+\" twice for the same key"},
                      Rejected{"^(a^b)", "\"^\" twice for the same key"},
                      Rejected{"{DELET}", "unknown key name {DELET}"},
                      Rejected{"{ENTER}{ab}", "unknown key name {ab}"},
                      Rejected{"{ENTER x}", "bad repeat count in {ENTER ...}"},
                      Rejected{"{ENTER 3", "\"{\" without a closing \"}\""},
                      Rejected{"{a 2147483648}", "repeat count too large in {a ...}"},
                      Rejected{std::string(1000, '{'), "\"{\" without a closing \"}\""},
                      Rejected{std::string(1000, '{') + "}",
                               "unknown key name {{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{...}"},
                      Rejected{"a\x01", "the control character U+0001 has no key"},
                      Rejected{"\xC2\x85", "the control character U+0085 has no key"},
                      Rejected{"ab\xFF", "invalid UTF-8 at byte 2"},
                      Rejected{"\xC0\xAF", "invalid UTF-8 at byte 0"},      // overlong "/"
                      Rejected{"\xED\xA0\x80", "invalid UTF-8 at byte 0"},  // a surrogate
                      Rejected{"\xE4\xBD", "invalid UTF-8 at byte 0"}));

}  // namespace
}  // namespace glideon::platform
