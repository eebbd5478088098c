#include "commands/telegram/table_limits.hpp"

#include <algorithm>

namespace velvinor::telegram {

bool check_table_limits(const TableArguments& table) {
    const std::size_t rows = table.rows.size();
    const std::size_t columns = table.widths.size();
    if (rows < 1 || rows > max_table_rows) return false;
    if (columns < 1 || columns > max_table_columns) return false;
    // Both factors are bounded above, so the product cannot overflow.
    if (rows * columns > max_table_cells) return false;
    if (std::find(table.widths.begin(), table.widths.end(), 0u) != table.widths.end()) return false;

    std::size_t text_bytes = 0;
    for (const auto& row : table.rows) {
        if (row.size() != columns) return false;
        for (const auto& text : row) {
            // Compared before adding, so the sum never exceeds the limit.
            if (text.size() > max_table_text_bytes - text_bytes) return false;
            text_bytes += text.size();
        }
    }
    return true;
}

}  // namespace velvinor::telegram
