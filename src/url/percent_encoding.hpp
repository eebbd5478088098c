// Percent-encoding, percent-decoding and the UTF-8 clean-up that the address
// parser relies on. Internal to src/url.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/utf8.hpp"

namespace velvinor::url {

// The address parser reads its input as UTF-8 with replacement.
using util::append_utf8_with_replacement;
using util::is_valid_utf8;

}  // namespace velvinor::url

namespace velvinor::url::detail {

// Each set contains every C0 control and every byte above 0x7E (so every byte
// of a non-ASCII UTF-8 sequence) plus the ASCII characters listed where the
// table is built.
enum class EncodeSet : std::uint8_t {
    c0_control = 1U << 0,
    fragment = 1U << 1,
    query = 1U << 2,
    special_query = 1U << 3,
    path = 1U << 4,
    userinfo = 1U << 5,
    component = 1U << 6,
    form_urlencoded = 1U << 7,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `bytes` to `out`, each byte of `set` written as %XX (upper-case hex).
// The input is UTF-8, so encoding byte by byte is the UTF-8 percent-encoding of
// its code points. With `space_as_plus`, U+0020 becomes '+' instead.
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set,
                           bool space_as_plus = false);

// Appends the percent-decoding of `bytes` (a '%' not followed by two hex digits
// stays as it is).
void percent_decode_append(std::string& out, std::string_view bytes);

inline bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(int c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace velvinor::url::detail
