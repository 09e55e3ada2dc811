#pragma once

#include <string>
#include <string_view>

namespace glideon {

// Text that a peer controls (a message type, an asset name, anything decoded from a request)
// goes through this before it becomes part of a log line, so that it can neither end the line
// nor forge a new one nor steer a terminal. Control characters (C0, DEL and the C1 range) are
// written as \n, \r, \t, \xHH or \u00HH; bytes that are not valid UTF-8 as \xHH. Everything
// else, backslashes included, is kept as it is.
std::string escapeControlCharacters(std::string_view text);

}  // namespace glideon
