// The table that the page hands over: cell texts row by row, and one width
// for each column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velvinor::telegram {

// Rows top to bottom, each row's cell texts (UTF-8) left to right.
using TableRows = std::vector<std::vector<std::string>>;
// One width for each column, left to right.
using TableWidths = std::vector<std::uint32_t>;

}  // namespace velvinor::telegram
