#include "url/percent_encoding.hpp"
#include "url/url.hpp"

namespace velvinor::url {
namespace {

// '+' is read as a space before %XX is decoded, so "%2B" stays a plus sign.
std::string decode_component(std::string_view bytes) {
    std::string decoded;
    decoded.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '+') {
            decoded.push_back(' ');
        } else if (c == '%' && i + 2 < bytes.size() && detail::is_ascii_hex_digit(bytes[i + 1]) &&
                   detail::is_ascii_hex_digit(bytes[i + 2])) {
            decoded.push_back(static_cast<char>(detail::hex_value(bytes[i + 1]) * 16 + detail::hex_value(bytes[i + 2])));
            i += 2;
        } else {
            decoded.push_back(c);
        }
    }
    if (is_valid_utf8(decoded)) return decoded;
    std::string replaced;
    replaced.reserve(decoded.size() + 8);
    append_utf8_with_replacement(replaced, decoded);
    return replaced;
}

void encode_component(std::string& out, std::string_view text) {
    if (is_valid_utf8(text)) {
        detail::percent_encode_append(out, text, detail::EncodeSet::form_urlencoded, true);
        return;
    }
    std::string replaced;
    append_utf8_with_replacement(replaced, text);
    detail::percent_encode_append(out, replaced, detail::EncodeSet::form_urlencoded, true);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('&', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view sequence = input.substr(start, end - start);
        start = end + 1;
        if (sequence.empty()) continue;
        const std::size_t equals = sequence.find('=');
        const std::string_view name = sequence.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : sequence.substr(equals + 1);
        pairs.emplace_back(decode_component(name), decode_component(value));
    }
    return pairs;
}

std::string serialize_form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out.push_back('&');
        encode_component(out, name);
        out.push_back('=');
        encode_component(out, value);
    }
    return out;
}

}  // namespace velvinor::url
