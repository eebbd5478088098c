// Writing JSON text. Every JSON string the program writes goes through
// append_json_string, except the table document's own streaming writer,
// whose input is checked UTF-8 and whose speed is measured.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velvinor::util {

// Appends `text` as a JSON string, quotes included: '"' and '\' escaped,
// the control characters with a short escape (\b \t \n \f \r) or \u00XX,
// everything else as itself. JSON text is UTF-8, so each ill-formed
// subsequence is written as U+FFFD, as a page would read it
// (util::append_utf8_with_replacement).
void append_json_string(std::string& out, std::string_view text);

// A JSON array of the texts, each written by append_json_string.
std::string json_string_array(const std::vector<std::string>& texts);

}  // namespace velvinor::util
