// The arguments of the page's table copy call, read from the JSON object that
// the command bridge hands over.
#pragma once

#include <string_view>

#include "commands/telegram/table.hpp"
#include "util/result.hpp"

namespace velvinor::telegram {

struct TableArguments {
    TableRows rows;
    TableWidths widths;
    // The cells as the argument JSON writes them, where that is already the
    // document's form: views into the JSON text that was read, good while
    // it lives.
    EscapedCells escaped = {};
};

// Reads `rows` (an array of arrays of strings) and then `widths` (an array
// of integers 0..4294967295 written as plain digits) from the argument
// object; other members are ignored, and of a repeated member the first
// counts. The first refused member, in that order, gives the error, a text
// naming the command and the member. Text that is not a JSON object is
// refused as a bad `rows`. The arguments' `escaped` views point into `json`.
Result<TableArguments> read_table_arguments(std::string_view json);

// The same, into `arguments`, whose rows, cells and widths are written over
// and whose memory serves again: reading a table over one of about the same
// shape allocates nothing. After a refusal `arguments` holds some of the
// text and is only good for the next read.
Status read_table_arguments(std::string_view json, TableArguments& arguments);

}  // namespace velvinor::telegram
