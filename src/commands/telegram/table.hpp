// The table that the page hands over: cell texts row by row, and one width
// for each column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velvinor::telegram {

// Rows top to bottom, each row's cell texts (UTF-8) left to right.
using TableRows = std::vector<std::vector<std::string>>;
// One width for each column, left to right.
using TableWidths = std::vector<std::uint32_t>;
// For each cell, in row order, its text as the document writes it between
// quotation marks, where that is known already (see is_escaped_as_put),
// else nothing. A view into text the caller keeps.
using EscapedCells = std::vector<std::optional<std::string_view>>;

}  // namespace velvinor::telegram
