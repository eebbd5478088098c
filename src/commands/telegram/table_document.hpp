// The two renderings of a copied table: the rich-table document that the
// Telegram messenger pastes as a table, and tab-separated text for every
// other application.
#pragma once

#include "commands/telegram/table.hpp"
#include "util/byte_buffer.hpp"
#include "shell/random_source.hpp"
#include "util/result.hpp"

namespace velvinor::telegram {

// The Telegram table document as compact JSON text. Every identifier in it
// is a fresh version-4 UUID drawn from `random`, all of them with one
// `fill`. Expects a table that passed check_table_limits; fails only when
// the random source does, with its error.
Result<util::ByteBuffer> build_table_document(const TableRows& rows, const TableWidths& widths,
                                               shell::RandomSource& random);

// The same, with the cells whose written form `escaped` gives (one entry a
// cell, in row order) copied as they are written rather than escaped again.
// An `escaped` of any other length is not used.
Result<util::ByteBuffer> build_table_document(const TableRows& rows, const EscapedCells& escaped,
                                               const TableWidths& widths, shell::RandomSource& random);

// The rows as lines of tab-separated cells, with tabs and line breaks
// inside a cell turned into spaces so that the grid survives pasting.
util::ByteBuffer build_plain_text(const TableRows& rows);

}  // namespace velvinor::telegram
