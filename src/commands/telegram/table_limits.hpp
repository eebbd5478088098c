// The bounds a copied table must keep before anything is built from it.
#pragma once

#include <cstddef>

#include "commands/telegram/table_arguments.hpp"

namespace velvinor::telegram {

inline constexpr std::size_t max_table_rows = 500;
inline constexpr std::size_t max_table_columns = 64;
inline constexpr std::size_t max_table_cells = 10000;
// Sum of the cell texts' lengths in UTF-8 bytes.
inline constexpr std::size_t max_table_text_bytes = 2000000;

// True when the table has 1..500 rows, 1..64 columns (one per width), at
// most 10000 cells, every row exactly one cell per column, no width 0 and at
// most 2000000 bytes of cell text. Reads counts and lengths only, so a
// refused table costs no more than a pass over its rows.
bool check_table_limits(const TableArguments& table);

}  // namespace velvinor::telegram
