#include "url/percent_encoding.hpp"

#include <array>

namespace velvinor::url::detail {
namespace {

constexpr std::uint8_t bit(EncodeSet set) { return static_cast<std::uint8_t>(set); }

constexpr void add(std::array<std::uint8_t, 128>& table, std::string_view chars, std::uint8_t bits) {
    for (const char c : chars) table[static_cast<unsigned char>(c)] |= bits;
}

// One bit per set for each ASCII byte. The sets nest as the parser defines
// them (fragment and query both build on C0 control; path on query; userinfo
// on path; component on userinfo; form on component), so a character added to
// one set is also added to every set built on it.
constexpr std::array<std::uint8_t, 128> make_table() {
    std::array<std::uint8_t, 128> table{};
    const std::uint8_t c0 = bit(EncodeSet::c0_control);
    const std::uint8_t fragment = bit(EncodeSet::fragment);
    const std::uint8_t query = bit(EncodeSet::query);
    const std::uint8_t special_query = bit(EncodeSet::special_query);
    const std::uint8_t path = bit(EncodeSet::path);
    const std::uint8_t userinfo = bit(EncodeSet::userinfo);
    const std::uint8_t component = bit(EncodeSet::component);
    const std::uint8_t form = bit(EncodeSet::form_urlencoded);
    const std::uint8_t all = c0 | fragment | query | special_query | path | userinfo | component | form;
    for (std::size_t c = 0; c < 0x20; ++c) table[c] = all;
    table[0x7F] = all;

    const std::uint8_t from_component = component | form;
    const std::uint8_t from_userinfo = userinfo | from_component;
    const std::uint8_t from_path = path | from_userinfo;
    const std::uint8_t from_query = query | special_query | from_path;

    add(table, " \"<>", fragment | from_query);
    add(table, "`", fragment | from_path);
    add(table, "#", from_query);
    add(table, "'", special_query | form);
    add(table, "?^{}", from_path);
    add(table, "/:;=@[\\]|", from_userinfo);
    add(table, "$%&+,", from_component);
    add(table, "!()~", form);
    return table;
}

constexpr std::array<std::uint8_t, 128> kEncodeTable = make_table();

constexpr char kHex[] = "0123456789ABCDEF";


}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
    if (byte >= 0x7F) return true;
    return (kEncodeTable[byte] & bit(set)) != 0;
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set, bool space_as_plus) {
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool plus = space_as_plus && byte == ' ';
        if (!plus && !in_encode_set(byte, set)) continue;
        out.append(bytes.data() + run_start, i - run_start);
        if (plus) {
            out.push_back('+');
        } else {
            const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
            out.append(encoded, 3);
        }
        run_start = i + 1;
    }
    out.append(bytes.data() + run_start, bytes.size() - run_start);
}

void percent_decode_append(std::string& out, std::string_view bytes) {
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%' || i + 2 >= bytes.size() || !is_ascii_hex_digit(bytes[i + 1]) ||
            !is_ascii_hex_digit(bytes[i + 2])) {
            continue;
        }
        out.append(bytes.data() + run_start, i - run_start);
        out.push_back(static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2])));
        i += 2;
        run_start = i + 1;
    }
    out.append(bytes.data() + run_start, bytes.size() - run_start);
}

}  // namespace velvinor::url::detail
