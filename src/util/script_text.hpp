// Putting text into scripts that run in the page.
#pragma once

#include <string>
#include <string_view>

namespace velvinor::util {

// Appends `text` as the body of a single-quoted JavaScript string literal
// (the quotes are the caller's): '\' and '\'' escaped, control characters
// and U+007F as \xXX, and U+2028 and U+2029, which end a line inside a
// literal, as \u2028 and \u2029. Whatever `text` holds, the literal stays one
// literal.
void append_js_string_body(std::string& out, std::string_view text);

}  // namespace velvinor::util
