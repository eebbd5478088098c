#include "commands/telegram/table_arguments.hpp"

#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include <simdjson.h>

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

// The walk below recurses once per level of nesting, so nesting is bounded;
// the bound stays under the parser's own (1024), which its debug builds
// assert rather than report.
constexpr int max_depth = 1000;

Error refuse(std::string_view text) { return make_error(std::string(text)); }

// The parser reads a number lazily and leaves its text to us; the text of a
// token reaches up to the next token, so trailing blanks are cut off.
std::string_view token_text(od::value& value) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' ||
                              token.back() == '\n' || token.back() == '\r')) {
        token.remove_suffix(1);
    }
    return token;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number grammar of RFC 8259; the parser leaves numbers unchecked until
// one is converted, and none of ours is converted by it.
bool is_json_number(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < n && is_digit(text[i])) ++i;
        return i > start;
    };
    if (i < n && text[i] == '-') ++i;
    if (i < n && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == n;
}

// Walks a value that is not used so that text which is not JSON is refused
// wherever it stands. False when the value is not valid JSON.
bool skip_value(od::value value, int depth) {
    if (depth > max_depth) return false;
    od::json_type type;
    if (value.type().get(type)) return false;
    switch (type) {
        case od::json_type::object: {
            od::object object;
            if (value.get_object().get(object)) return false;
            for (auto member : object) {
                od::field field;
                std::string_view key;
                if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
                if (!skip_value(field.value(), depth + 1)) return false;
            }
            return true;
        }
        case od::json_type::array: {
            od::array array;
            if (value.get_array().get(array)) return false;
            for (auto element : array) {
                od::value child;
                if (element.get(child) || !skip_value(child, depth + 1)) return false;
            }
            return true;
        }
        case od::json_type::string: {
            std::string_view text;
            return !value.get_string().get(text);
        }
        case od::json_type::number:
            return is_json_number(token_text(value));
        case od::json_type::boolean: {
            const std::string_view text = token_text(value);
            return text == "true" || text == "false";
        }
        case od::json_type::null:
            return token_text(value) == "null";
    }
    return false;
}

// Any failure, of shape or of JSON, refuses `rows`.
bool read_rows(od::value value, TableRows& rows) {
    od::array outer;
    if (value.get_array().get(outer)) return false;
    for (auto element : outer) {
        od::array row;
        if (element.get_array().get(row)) return false;
        auto& cells = rows.emplace_back();
        for (auto cell : row) {
            std::string_view text;
            if (cell.get_string().get(text)) return false;
            cells.emplace_back(text);
        }
    }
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

Result<TableArguments> read_table_arguments(std::string_view json) {
    const simdjson::padded_string padded(json.data(), json.size());
    od::parser parser;
    od::document document;
    od::object root;
    if (parser.iterate(padded).get(document) || document.get_object().get(root)) {
        return refuse(rows_invalid);
    }

    TableArguments arguments;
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
            if (!read_rows(field.value(), arguments.rows)) return refuse(rows_invalid);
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
    return arguments;
}

}  // namespace velvinor::telegram
