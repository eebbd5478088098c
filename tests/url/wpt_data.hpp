// Reading the web-platform-tests URL data for the conformance tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velvinor::url::testing {

// The case objects of `file_name` in VELVINOR_WPT_DIR, in file order, without
// the comment strings between them. On failure returns nothing and sets `error`.
std::vector<nlohmann::json> load_wpt_cases(const std::string& file_name, std::string& error);

// A test name for case `index`: the index, then the input with everything
// outside [A-Za-z0-9] turned into '_' (runs collapsed, length capped).
std::string case_name(std::size_t index, const std::string& input);

// `text` for test output: ASCII that needs no quoting kept, every other code
// point written as <U+XXXX>, so that a failing case shows invisible and
// look-alike characters of its input for what they are.
std::string printable(const std::string& text);

}  // namespace velvinor::url::testing
