// UTF-8 as a decoder with replacement reads it (the Encoding Standard's):
// the address parser needs it, and so does everything that writes JSON
// text, which must be well-formed UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace velvinor::util {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF. NUL is a character like any other.
bool is_valid_utf8(std::string_view bytes);

// Appends `bytes` with every ill-formed UTF-8 subsequence replaced by U+FFFD,
// one replacement per maximal subpart, as a UTF-8 decoder with replacement does.
void append_utf8_with_replacement(std::string& out, std::string_view bytes);

}  // namespace velvinor::util
