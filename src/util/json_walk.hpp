// Reading JSON text with simdjson's on-demand parser, which checks only what
// it is asked for: the walk below checks the rest, so that text which is not
// JSON is refused wherever it stands, and a parser and its padded input kept
// for the next text of about the same size. For the modules that link
// simdjson (the shell's call reader, the table copy's argument reader).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include <simdjson.h>

namespace velvinor::util::json {

namespace od = simdjson::ondemand;

// The walks recurse once per level of nesting, so nesting is bounded; the
// bound stays under the parser's own (1024), which its debug builds assert
// rather than report.
inline constexpr int max_depth = 1000;

// The parser reads a number lazily and leaves its text to us; the text of a
// token reaches up to the next token, so trailing blanks are cut off.
inline std::string_view trim_blanks(std::string_view token) {
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                              token.back() == '\r')) {
        token.remove_suffix(1);
    }
    return token;
}

inline std::string_view token_text(od::value& value) { return trim_blanks(value.raw_json_token()); }

// The number grammar of RFC 8259; the parser leaves numbers unchecked until
// one is converted.
inline bool is_json_number(std::string_view text) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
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

// Walks a value that is not used, to its end. False when it is not valid
// JSON.
inline bool skip_value(od::value value, int depth) {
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

// A parser with the padded copy of its input, both kept from one text to
// the next: the parser's buffers and the copy grow to the largest text seen
// and are then used again, so that texts of about the same size cost no
// fresh memory. One text at a time, on one thread.
class ReusableParser {
public:
    // Copies `text` into the padded input and starts the document. The
    // document and every view into it are valid until the next iterate.
    simdjson::simdjson_result<od::document> iterate(std::string_view text) {
        const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
        if (needed > capacity_) {
            input_.reset(new char[needed]);
            capacity_ = needed;
        }
        if (!text.empty()) std::memcpy(input_.get(), text.data(), text.size());
        std::memset(input_.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        input_size_ = text.size();
        return parser_.iterate(input_.get(), text.size(), needed);
    }

    // The padded input as it was copied in.
    std::string_view input() const { return {input_.get(), input_size_}; }

private:
    od::parser parser_;
    std::unique_ptr<char[]> input_;
    std::size_t capacity_ = 0;
    std::size_t input_size_ = 0;
};

}  // namespace velvinor::util::json
