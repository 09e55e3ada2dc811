#pragma once

#include <string>
#include <string_view>

namespace glideon {

// `text` in the SendKeys notation, so that it types itself: each of { } ^ % + ~ ( ) [ ] is put
// in braces, in one pass (the braces a replacement brings in are not looked at again).
std::string escapeSendKeysText(std::string_view text);

// The SendKeys string for a key name from the phone: the arrows, Enter and Backspace by their
// exact names; any other name as it is, in SendKeys' own notation.
std::string sendKeysForKeyName(const std::string& key);

}  // namespace glideon
