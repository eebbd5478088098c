#include "commands/telegram/table_arguments.hpp"

#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include "commands/telegram/json_escape.hpp"
#include "util/json_walk.hpp"

namespace velvinor::telegram {

namespace {

namespace od = simdjson::ondemand;

constexpr std::string_view rows_missing =
    "command `copy_telegram_table`: argument `rows` is missing";
constexpr std::string_view rows_invalid =
    "command `copy_telegram_table`: argument `rows` must be an array of arrays of strings";
constexpr std::string_view widths_missing =
    "command `copy_telegram_table`: argument `widths` is missing";
constexpr std::string_view widths_invalid =
    "command `copy_telegram_table`: argument `widths` must be an array of integers "
    "from 0 to 4294967295";

using util::json::is_json_number;
using util::json::skip_value;
using util::json::token_text;

Error refuse(std::string_view text) { return make_error(std::string(text)); }

// What stands between a string token's quotation marks.
std::string_view inside_quotes(std::string_view token) {
    const std::string_view string = util::json::trim_blanks(token);
    return string.substr(1, string.size() - 2);
}

// Any failure, of shape or of JSON, refuses `rows`. The rows and cells
// already in `rows` are written over, so that their memory serves again.
// `input` is the text being read, and `json` the caller's text it is a copy
// of, which the escaped forms point into.
bool read_rows(od::value value, std::string_view input, std::string_view json, TableArguments& arguments) {
    TableRows& rows = arguments.rows;
    arguments.escaped.clear();
    od::array outer;
    if (value.get_array().get(outer)) return false;
    std::size_t r = 0;
    for (auto element : outer) {
        od::array row;
        if (element.get_array().get(row)) return false;
        if (r == rows.size()) rows.emplace_back();
        auto& cells = rows[r++];
        std::size_t c = 0;
        for (auto cell : row) {
            std::string_view token;
            std::string_view text;
            // The token first: reading the string moves past it.
            if (cell.raw_json_token().get(token) || cell.get_string().get(text)) return false;
            if (c == cells.size()) {
                cells.emplace_back(text);
            } else {
                cells[c].assign(text);
            }
            const std::string_view written = inside_quotes(token);
            if (is_escaped_as_put(written)) {
                arguments.escaped.emplace_back(json.substr(static_cast<std::size_t>(written.data() - input.data()),
                                                           written.size()));
            } else {
                arguments.escaped.emplace_back();
            }
            ++c;
        }
        cells.resize(c);
    }
    rows.resize(r);
    return true;
}

enum class Shape { good, wrong, not_json };

// A wrong shape refuses `widths` only once the rest of the text has turned
// out to be JSON and `rows` is fine, so the walk goes on after one.
Shape read_widths(od::value value, TableWidths& widths, int depth) {
    od::json_type type;
    if (value.type().get(type)) return Shape::not_json;
    if (type != od::json_type::array) {
        return skip_value(value, depth) ? Shape::wrong : Shape::not_json;
    }
    od::array array;
    if (value.get_array().get(array)) return Shape::not_json;
    Shape shape = Shape::good;
    for (auto element : array) {
        od::value width;
        if (element.get(width) || width.type().get(type)) return Shape::not_json;
        if (type != od::json_type::number) {
            if (!skip_value(width, depth + 1)) return Shape::not_json;
            shape = Shape::wrong;
            continue;
        }
        const std::string_view text = token_text(width);
        if (!is_json_number(text)) return Shape::not_json;
        // Plain digits only: from_chars into an unsigned type takes no sign,
        // stops at a fraction or exponent and reports values beyond 32 bits.
        std::uint32_t parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (error != std::errc{} || end != text.data() + text.size()) {
            shape = Shape::wrong;
            continue;
        }
        if (shape == Shape::good) widths.push_back(parsed);
    }
    return shape;
}

}  // namespace

Status read_table_arguments(std::string_view json, TableArguments& arguments) {
    // Kept from call to call: the largest table's arguments are megabytes,
    // and the parser's buffers several times that.
    static thread_local util::json::ReusableParser parser;
    od::document document;
    od::object root;
    if (parser.iterate(json).get(document) || document.get_object().get(root)) {
        return refuse(rows_invalid);
    }

    arguments.widths.clear();
    arguments.escaped.clear();
    bool have_rows = false;
    bool have_widths = false;
    Shape widths_shape = Shape::good;
    for (auto member : root) {
        od::field field;
        std::string_view key;
        if (std::move(member).get(field) || field.unescaped_key().get(key)) {
            return refuse(rows_invalid);
        }
        if (key == "rows" && !have_rows) {
            have_rows = true;
            if (!read_rows(field.value(), parser.input(), json, arguments)) return refuse(rows_invalid);
        } else if (key == "widths" && !have_widths) {
            have_widths = true;
            widths_shape = read_widths(field.value(), arguments.widths, 2);
            if (widths_shape == Shape::not_json) return refuse(rows_invalid);
        } else if (!skip_value(field.value(), 2)) {
            return refuse(rows_invalid);
        }
    }
    // Past the root object there must be nothing but blanks.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) {
        return refuse(rows_invalid);
    }

    if (!have_rows) return refuse(rows_missing);
    if (!have_widths) return refuse(widths_missing);
    if (widths_shape == Shape::wrong) return refuse(widths_invalid);
    return {};
}

Result<TableArguments> read_table_arguments(std::string_view json) {
    TableArguments arguments;
    if (Status read = read_table_arguments(json, arguments); !read) return read.error();
    return arguments;
}

}  // namespace velvinor::telegram
