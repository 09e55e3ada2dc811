// The SendKeys notation, read the way SendKeys reads it, into X keysyms.
#include "core/platform/linux/send_keys_parser.h"

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string>

namespace glideon::platform {
namespace {

struct Keyword {
    // Upper case throughout, because sameAsciiLetters folds only the typed text and not this side.
    std::string_view name;
    unsigned long keysym;
};

// The key names SendKeys defines, with the keys they stand for.
constexpr std::array keywords{
    Keyword{"ENTER", XK_Return},
    Keyword{"TAB", XK_Tab},
    Keyword{"ESC", XK_Escape},
    Keyword{"ESCAPE", XK_Escape},
    Keyword{"HOME", XK_Home},
    Keyword{"END", XK_End},
    Keyword{"LEFT", XK_Left},
    Keyword{"RIGHT", XK_Right},
    Keyword{"UP", XK_Up},
    Keyword{"DOWN", XK_Down},
    Keyword{"PGUP", XK_Page_Up},
    Keyword{"PGDN", XK_Page_Down},
    Keyword{"NUMLOCK", XK_Num_Lock},
    Keyword{"SCROLLLOCK", XK_Scroll_Lock},
    Keyword{"PRTSC", XK_Print},
    Keyword{"BREAK", XK_Break},
    Keyword{"BACKSPACE", XK_BackSpace},
    Keyword{"BKSP", XK_BackSpace},
    Keyword{"BS", XK_BackSpace},
    Keyword{"CLEAR", XK_Clear},
    Keyword{"CAPSLOCK", XK_Caps_Lock},
    Keyword{"INS", XK_Insert},
    Keyword{"INSERT", XK_Insert},
    Keyword{"DEL", XK_Delete},
    Keyword{"DELETE", XK_Delete},
    Keyword{"HELP", XK_Help},
    Keyword{"F1", XK_F1},
    Keyword{"F2", XK_F2},
    Keyword{"F3", XK_F3},
    Keyword{"F4", XK_F4},
    Keyword{"F5", XK_F5},
    Keyword{"F6", XK_F6},
    Keyword{"F7", XK_F7},
    Keyword{"F8", XK_F8},
    Keyword{"F9", XK_F9},
    Keyword{"F10", XK_F10},
    Keyword{"F11", XK_F11},
    Keyword{"F12", XK_F12},
    Keyword{"F13", XK_F13},
    Keyword{"F14", XK_F14},
    Keyword{"F15", XK_F15},
    Keyword{"F16", XK_F16},
    Keyword{"MULTIPLY", XK_KP_Multiply},
    Keyword{"ADD", XK_KP_Add},
    Keyword{"SUBTRACT", XK_KP_Subtract},
    Keyword{"DIVIDE", XK_KP_Divide},
};

std::string codePointName(char32_t character) {
    // Room for "U+", up to eight hex digits and the terminator; U+0085 comes out with its leading
    // zeros because of the %04X.
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(character));
    return text.data();
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        // The smallest value that needs this many bytes. The bytes C0 80 decode to 0 with a
        // minimum of 0x80, so the check after the loop refuses them as overlong.
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
            minimum = 0x10000;
        } else {
            // A continuation byte without a lead (0x80 to 0xBF) and the bytes from 0xF8 up end
            // here.
            throw SendKeysError("invalid UTF-8 at byte " + std::to_string(i));
        }
        // Checked before the continuation bytes are read, so text[i + k] below stays inside the
        // string.
        if (i + length > text.size()) {
            throw SendKeysError("invalid UTF-8 at byte " + std::to_string(i));
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                throw SendKeysError("invalid UTF-8 at byte " + std::to_string(i));
            }
            // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82
            // to 0x20AC, the euro sign.
            value = (value << 6) | (next & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            throw SendKeysError("invalid UTF-8 at byte " + std::to_string(i));
        }
        decoded.push_back(value);
        i += length;
    }
    return decoded;
}

// ASCII white space only: a no-break space in braces counts as part of the name.
bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f';
}

// True only for equal lengths, since std::equal is given both ends: "enter" matches "ENTER", "ent"
// does not. Characters outside a to z are compared as they are.
bool sameAsciiLetters(std::u32string_view text, std::string_view name) {
    return std::equal(text.begin(), text.end(), name.begin(), name.end(), [](char32_t a, char b) {
        const char32_t upper = a >= U'a' && a <= U'z' ? a - U'a' + U'A' : a;
        return upper == static_cast<unsigned char>(b);
    });
}

// What stood in the braces, for the error text; a long one is cut.
std::string shown(std::u32string_view name) {
    std::string text;
    for (const char32_t c : name.substr(0, 32)) {
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return name.size() > 32 ? text + "..." : text;
}

// Walks the text once with the cursor i_, turning signs and parentheses into levels_ and keys into
// strokes. In "+(a^b)c" the "+" is pending until "(" ties it to group 1; a gets Shift, b gets
// Shift and Ctrl, ")" lets go of Shift and c gets nothing. The first error throws, so no partial
// list leaves the parser.
class Parser {
  public:
    explicit Parser(std::u32string text) : text_(std::move(text)) {}

    std::vector<SendKeysStroke> parse() {
        while (i_ < text_.size()) {
            const char32_t c = text_[i_];
            switch (c) {
                case U'+':
                    holdOnce(0, "+");
                    break;
                case U'^':
                    holdOnce(1, "^");
                    break;
                case U'%':
                    holdOnce(2, "%");
                    break;
                case U'(':
                    // The depth goes up first, so that the pending modifiers are tied to the group
                    // that opens here. Those already held by an outer group keep their lower
                    // number and outlast this one.
                    ++group_;
                    for (int& level : levels_) {
                        level = level == once ? group_ : level;
                    }
                    ++i_;
                    break;
                case U')':
                    if (group_ == 0) {
                        throw SendKeysError("\")\" without an opening \"(\"");
                    }
                    // Frees just the modifiers tied to this depth, and must run before group_ is
                    // lowered: afterwards the comparison would match the enclosing group's
                    // modifiers instead.
                    for (int& level : levels_) {
                        level = level == group_ ? 0 : level;
                    }
                    --group_;
                    ++i_;
                    break;
                case U'~':
                    add(XK_Return, 1);
                    ++i_;
                    break;
                case U'{':
                    braces();
                    break;
                case U'}':
                    throw SendKeysError("\"}\" without an opening \"{\"");
                default:
                    add(keysymForCharacter(c), 1);
                    ++i_;
            }
        }
        // Only an open group is an error at the end; a modifier sign with no key after it adds no
        // stroke.
        if (group_ != 0) {
            throw SendKeysError("\"(\" without a closing \")\"");
        }
        // Moves the result out, so a Parser is good for one call of parse.
        return std::move(strokes_);
    }

  private:
    // Negative, so that it can never equal a group depth, which starts at 1, or the 0 of a
    // modifier that is up.
    static constexpr int once = -1;
    // In the order of levels_: the indexes 0, 1 and 2 that parse hands to holdOnce pick Shift,
    // Ctrl and Alt here.
    static constexpr std::array<unsigned, 3> bits{modifierShift, modifierControl, modifierAlt};

    void holdOnce(std::size_t modifier, const char* sign) {
        // Any level but 0 counts as held, so "+(+a)" is refused just as "++a" is.
        if (levels_[modifier] != 0) {
            throw SendKeysError(std::string("\"") + sign + "\" twice for the same key");
        }
        levels_[modifier] = once;
        ++i_;
    }

    // Each key passes through here, which is what uses up the pending modifiers. A repeat of 0
    // uses them up too but leaves no stroke: "+{a 0}b" types a plain b. Such a stroke must stay
    // out of the list, because SendKeysTypist::strokeTyped counts a press before it compares with
    // the repeat.
    void add(unsigned long keysym, std::uint32_t repeat) {
        unsigned held = 0;
        for (std::size_t k = 0; k < levels_.size(); ++k) {
            held |= levels_[k] != 0 ? bits[k] : 0U;
            levels_[k] = levels_[k] == once ? 0 : levels_[k];
        }
        if (repeat > 0) {
            strokes_.push_back({keysym, held, repeat});
        }
    }

    // A key name or an escaped character in braces, with an optional repeat count.
    void braces() {
        const std::size_t size = text_.size();
        std::size_t j = i_ + 1;
        // "{}}" is the closing brace itself.
        if (j + 1 < size && text_[j] == U'}') {
            // In "{}}" with i_ at 0, j is 1 and the search finds the brace at 2, so the name
            // becomes "}". When no later brace follows, j stays where it is and the empty name is
            // refused below as unknown.
            std::size_t last = j + 1;
            while (last < size && text_[last] != U'}') {
                ++last;
            }
            if (last < size) {
                j = last;
            }
        }
        while (j < size && text_[j] != U'}' && !isSpace(text_[j])) {
            ++j;
        }
        if (j >= size) {
            throw SendKeysError("\"{\" without a closing \"}\"");
        }
        // A view into text_, which stays unchanged while parsing. For "{F5 2}" at i_ 0, j is 3 and
        // the name is the two characters from index 1.
        const std::u32string_view name = std::u32string_view(text_).substr(i_ + 1, j - i_ - 1);
        // Stands when no digits follow, so "{F5 }" is one press.
        std::uint32_t repeat = 1;
        if (isSpace(text_[j])) {
            while (j < size && isSpace(text_[j])) {
                ++j;
            }
            if (j < size && text_[j] >= U'0' && text_[j] <= U'9') {
                std::uint64_t count = 0;
                while (j < size && text_[j] >= U'0' && text_[j] <= U'9') {
                    count = count * 10 + (text_[j] - U'0');
                    // Tested after every digit, so count stops growing soon after it passes
                    // 2147483647 and cannot overflow its 64 bits however many digits follow.
                    if (count >
                        static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                        throw SendKeysError("repeat count too large in {" + shown(name) + " ...}");
                    }
                    ++j;
                }
                repeat = static_cast<std::uint32_t>(count);
            }
        }
        // The white space or the digits may have run to the end of the text, as in "{a 3", so j is
        // checked again before it is used as an index.
        if (j >= size) {
            throw SendKeysError("\"{\" without a closing \"}\"");
        }
        // Whatever is neither a digit nor the closing brace ends here, such as "{a 3x}" or "{a
        // -1}".
        if (text_[j] != U'}') {
            throw SendKeysError("bad repeat count in {" + shown(name) + " ...}");
        }
        const auto keyword = std::find_if(keywords.begin(), keywords.end(), [&](const Keyword& k) {
            return sameAsciiLetters(name, k.name);
        });
        if (keyword != keywords.end()) {
            add(keyword->keysym, repeat);
        } else if (name.size() == 1) {
            // One character in braces stands for itself, which is how "{+}" types a plus sign
            // instead of holding Shift.
            add(keysymForCharacter(name.front()), repeat);
        } else {
            throw SendKeysError("unknown key name {" + shown(name) + "}");
        }
        // Only now does the cursor move, past the closing brace at j; until here i_ marks the
        // opening one, from which the name is cut.
        i_ = j + 1;
    }

    std::u32string text_;
    std::size_t i_ = 0;
    // How many parentheses are open; also the number that levels_ stores for the innermost group.
    int group_ = 0;
    // Per modifier (Shift, Ctrl, Alt): 0 when up, `once` for the next key, else the group
    // depth that holds it.
    std::array<int, 3> levels_{};
    std::vector<SendKeysStroke> strokes_;
};

}  // namespace

unsigned long keysymForCharacter(char32_t character) {
    switch (character) {
        case U'\n':
        case U'\r':
            return XK_Return;
        case U'\t':
            return XK_Tab;
        case U'\b':
            return XK_BackSpace;
        case 0x1B:
            return XK_Escape;
        case 0x7F:
            return XK_Delete;
        default:
            break;
    }
    // The control characters with a key, 0x7F among them, have returned above; the rest of both
    // control ranges is refused, for example U+0085.
    if (character < 0x20 || (character >= 0x80 && character < 0xA0)) {
        throw SendKeysError("the control character " + codePointName(character) + " has no key");
    }
    // X numbers Latin-1 characters by their code, so "a" is 0x61; above that the Unicode flag is
    // added, which makes U+20AC the keysym 0x010020AC.
    return character <= 0xFF ? character : 0x01000000UL | character;
}

std::vector<SendKeysStroke> parseSendKeys(std::string_view keys) {
    // The whole string is decoded before any of it is parsed, so bad UTF-8 at the end is reported
    // ahead of a notation error near the start.
    return Parser(decodeUtf8(keys)).parse();
}

}  // namespace glideon::platform
