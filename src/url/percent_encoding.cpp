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

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or, when it
// is ill-formed, minus the length of its maximal subpart (at least 1).
int utf8_sequence(std::string_view bytes) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return 1;
    int needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        needed = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        needed = 2;
        if (b0 == 0xE0) lower = 0xA0;
        if (b0 == 0xED) upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        needed = 3;
        if (b0 == 0xF0) lower = 0x90;
        if (b0 == 0xF4) upper = 0x8F;
    } else {
        return -1;
    }
    int seen = 1;
    while (needed > 0) {
        if (static_cast<std::size_t>(seen) >= bytes.size()) return -seen;
        const auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(seen)]);
        if (b < lower || b > upper) return -seen;
        lower = 0x80;
        upper = 0xBF;
        ++seen;
        --needed;
    }
    return seen;
}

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

namespace velvinor::url {

using detail::utf8_sequence;

namespace {

// The length of the well-formed start of `bytes`; where it ends, `bad` is
// the length of the ill-formed subpart that follows (0 at the end).
std::size_t well_formed_prefix(std::string_view bytes, std::size_t& bad) {
    std::size_t i = 0;
    bad = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const int length = utf8_sequence(bytes.substr(i));
        if (length < 0) {
            bad = static_cast<std::size_t>(-length);
            return i;
        }
        i += static_cast<std::size_t>(length);
    }
    return i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t bad = 0;
    return well_formed_prefix(bytes, bad) == bytes.size();
}

void append_utf8_with_replacement(std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t bad = 0;
        const std::size_t good = well_formed_prefix(bytes, bad);
        out.append(bytes.substr(0, good));
        if (bad == 0) return;
        out.append("\xEF\xBF\xBD");
        bytes.remove_prefix(good + bad);
    }
}

}  // namespace velvinor::url
