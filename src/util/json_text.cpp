#include "util/json_text.hpp"

#include <cstddef>

#include "util/utf8.hpp"

namespace velvinor::util {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// `text` is well-formed UTF-8.
void append_escaped(std::string& out, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default:
                out.append("\\u00");
                out.push_back(hex_digits[c >> 4]);
                out.push_back(hex_digits[c & 0xF]);
        }
    }
    out.append(text.substr(run));
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    if (util::is_valid_utf8(text)) {
        append_escaped(out, text);
    } else {
        std::string replaced;
        util::append_utf8_with_replacement(replaced, text);
        append_escaped(out, replaced);
    }
    out.push_back('"');
}

std::string json_string_array(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) out.push_back(',');
        append_json_string(out, texts[i]);
    }
    out.push_back(']');
    return out;
}

}  // namespace velvinor::util
