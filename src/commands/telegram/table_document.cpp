#include "commands/telegram/table_document.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace velvinor::telegram {

namespace {

// The document is fixed text with three kinds of holes: column widths,
// identifiers and cell texts. Members must stand in byte order of their
// names; the fixed text below is written in that order.
constexpr std::string_view document_open =
    R"({"blocks":[{"type":"table","value":{"bordered":true,"columns":[)";
constexpr std::string_view column_open = R"({"width":)";
constexpr std::string_view column_close = "}";
constexpr std::string_view table_id_open = R"(],"compact":true,"id":")";
constexpr std::string_view table_id_close = R"(","rows":[)";
constexpr std::string_view row_open = R"({"cells":[)";
constexpr std::string_view cell_open =
    R"({"blocks":[{"type":"paragraph","value":{"id":")";
constexpr std::string_view paragraph_id_close =
    R"(","paragraph":{"alignment":"natural","firstLineIndent":0,"headIndent":0,)"
    R"("lineHeightMultiple":1,"paragraphSpacingAfter":0,"paragraphSpacingBefore":0},)"
    R"("runs":[{"attributes":{},"text":")";
constexpr std::string_view text_close =
    R"("}],"style":"body"}}],"colspan":1,"horizontalAlignment":"natural","id":")";
constexpr std::string_view cell_close =
    R"(","isHeader":false,"rowspan":1,"verticalAlignment":"top"})";
constexpr std::string_view row_id_open = R"(],"id":")";
constexpr std::string_view row_close = R"("})";
constexpr std::string_view document_close = R"(]}}],"layoutDirection":"auto","schemaVersion":1})";

constexpr std::size_t uuid_bytes = 16;
constexpr std::size_t uuid_chars = 36;
constexpr std::size_t max_width_digits = 10;  // 4294967295

constexpr char hex_digits[] = "0123456789abcdef";

// How many bytes each input byte takes inside a JSON string: 1 as itself,
// 2 for the short escapes, 6 for \u00XX.
constexpr std::array<std::uint8_t, 256> escaped_length = [] {
    std::array<std::uint8_t, 256> lengths{};
    for (std::size_t c = 0; c < lengths.size(); ++c) {
        lengths[c] = c < 0x20 ? 6 : 1;
    }
    for (unsigned char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) {
        lengths[c] = 2;
    }
    return lengths;
}();

// The letter after the reverse solidus for the two-byte escapes.
constexpr std::array<char, 256> short_escape = [] {
    std::array<char, 256> letters{};
    letters['"'] = '"';
    letters['\\'] = '\\';
    letters['\b'] = 'b';
    letters['\t'] = 't';
    letters['\n'] = 'n';
    letters['\f'] = 'f';
    letters['\r'] = 'r';
    return letters;
}();

// Cell texts are scanned sixteen bytes at a time with the compilers' generic
// vector types, which become SSE2 on x86-64 and NEON on arm64; each lane of
// a comparison is all ones where the byte passes. Shorter tails go byte by
// byte.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef std::uint64_t Words2 __attribute__((vector_size(16)));

constexpr std::size_t block = 16;

Bytes16 load_block(const char* p) {
    Bytes16 v;
    std::memcpy(&v, p, block);
    return v;
}

void store_block(char* out, Bytes16 v) { std::memcpy(out, &v, block); }

// Bytes that a JSON string cannot hold as themselves.
Bytes16 to_escape(Bytes16 v) {
    return reinterpret_cast<Bytes16>((v < 0x20) | (v == '"') | (v == '\\'));
}

bool any_lane(Bytes16 lanes) {
    const auto words = reinterpret_cast<Words2>(lanes);
    return (words[0] | words[1]) != 0;
}

// Little-endian loads put the first byte of the text in the lowest bits.
static_assert(std::endian::native == std::endian::little,
              "the block scans locate bytes from the low end");

std::size_t first_lane(Bytes16 lanes) {
    const auto words = reinterpret_cast<Words2>(lanes);
    return words[0] != 0 ? static_cast<std::size_t>(std::countr_zero(words[0])) / 8
                         : 8 + static_cast<std::size_t>(std::countr_zero(words[1])) / 8;
}

std::size_t escaped_size(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t size = n;
    std::size_t i = 0;
    for (; i + block <= n; i += block) {
        const Bytes16 v = load_block(p + i);
        const Bytes16 escape = to_escape(v);
        if (!any_lane(escape)) continue;
        // One more byte for every escape, four more again for the \u00XX
        // form: the control characters other than U+0008..U+000D, U+000B
        // excepted.
        const auto lettered = (v >= 0x08) & (v <= 0x0d) & (v != 0x0b);
        const auto long_form = reinterpret_cast<Bytes16>((v < 0x20) & ~lettered);
        const Bytes16 extra = (escape & 1) + (long_form & 4);
        // Each lane holds at most 5, so two words add without carries and
        // the multiply sums their eight bytes into the top one.
        const auto words = reinterpret_cast<Words2>(extra);
        size += static_cast<std::size_t>(((words[0] + words[1]) * 0x0101010101010101ULL) >> 56);
    }
    for (; i < n; ++i) {
        size += escaped_length[static_cast<unsigned char>(p[i])] - 1u;
    }
    return size;
}

char* put(char* out, std::string_view piece) {
    std::memcpy(out, piece.data(), piece.size());
    return out + piece.size();
}

char* put_escaped_byte(char* out, unsigned char c) {
    switch (escaped_length[c]) {
        case 1:
            *out++ = static_cast<char>(c);
            break;
        case 2:
            *out++ = '\\';
            *out++ = short_escape[c];
            break;
        default:
            out = put(out, "\\u00");
            *out++ = hex_digits[c >> 4];
            *out++ = hex_digits[c & 0xf];
            break;
    }
    return out;
}

// The escaped form of each byte that needs one (the highest is the reverse
// solidus, 0x5c), padded to eight bytes so that it is stored in one go.
constexpr auto escape_text = [] {
    std::array<std::array<char, 8>, 0x60> texts{};
    for (std::size_t c = 0; c < 0x20; ++c) {
        texts[c] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xf]};
    }
    for (unsigned char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) {
        texts[c] = {'\\', short_escape[c]};
    }
    return texts;
}();

char* put_escaped(char* out, std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    // While a whole block follows the current one, every store may be
    // longer than what it means to write: each run of plain bytes goes out
    // as a full block read from where the run starts, each escape as eight
    // bytes. At least sixteen input bytes lie past any point of the current
    // block, so the reads stay inside the text, the stores inside this
    // text's share of the buffer, and the surplus is overwritten next.
    for (; i + 2 * block <= n; i += block) {
        const Bytes16 v = load_block(p + i);
        const Bytes16 escape = to_escape(v);
        if (!any_lane(escape)) {
            store_block(out, v);
            out += block;
            continue;
        }
        const auto words = reinterpret_cast<Words2>(escape);
        std::size_t plain_from = 0;
        for (std::size_t half = 0; half < 2; ++half) {
            for (std::uint64_t lanes = words[half] & 0x8080808080808080ULL; lanes != 0;
                 lanes &= lanes - 1) {
                const std::size_t at =
                    half * 8 + static_cast<std::size_t>(std::countr_zero(lanes)) / 8;
                store_block(out, load_block(p + i + plain_from));
                out += at - plain_from;
                const auto c = static_cast<unsigned char>(p[i + at]);
                std::memcpy(out, escape_text[c].data(), 8);
                out += escaped_length[c];
                plain_from = at + 1;
            }
        }
        store_block(out, load_block(p + i + plain_from));
        out += block - plain_from;
    }
    // In the last whole block a read from inside it could run past the
    // text, so each escape starts a new block instead.
    while (i + block <= n) {
        const Bytes16 v = load_block(p + i);
        store_block(out, v);
        const Bytes16 escape = to_escape(v);
        if (!any_lane(escape)) {
            out += block;
            i += block;
            continue;
        }
        const std::size_t plain = first_lane(escape);
        out = put_escaped_byte(out + plain, static_cast<unsigned char>(p[i + plain]));
        i += plain + 1;
    }
    for (; i < n; ++i) {
        out = put_escaped_byte(out, static_cast<unsigned char>(p[i]));
    }
    return out;
}

std::size_t decimal_digits(std::uint32_t value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

char* put_decimal(char* out, std::uint32_t value) {
    return std::to_chars(out, out + max_width_digits, value).ptr;
}

constexpr auto hex_pairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t b = 0; b < pairs.size(); ++b) {
        pairs[b] = {hex_digits[b >> 4], hex_digits[b & 0xf]};
    }
    return pairs;
}();

// Where each of the sixteen bytes goes in the 8-4-4-4-12 form.
constexpr std::array<std::uint8_t, uuid_bytes> uuid_byte_offsets = {
    0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

// Sixteen random bytes as a version-4 UUID: the high nibble of byte 6 is the
// version, the two high bits of byte 8 the variant (binary 10).
char* put_uuid(char* out, const std::byte* random) {
    for (std::size_t i = 0; i < uuid_bytes; ++i) {
        auto b = std::to_integer<unsigned>(random[i]);
        if (i == 6) b = (b & 0x0fu) | 0x40u;
        if (i == 8) b = (b & 0x3fu) | 0x80u;
        std::memcpy(out + uuid_byte_offsets[i], hex_pairs[b].data(), 2);
    }
    out[8] = out[13] = out[18] = out[23] = '-';
    return out + uuid_chars;
}

}  // namespace

Result<std::string> build_table_document(const TableRows& rows, const TableWidths& widths,
                                         shell::RandomSource& random) {
    // Sized from the cells actually present rather than from widths, so
    // that the writer stays inside its buffer whatever it is given.
    std::size_t cells = 0;
    std::size_t size = document_open.size() + table_id_open.size() + uuid_chars +
                       table_id_close.size() + document_close.size();
    for (std::uint32_t width : widths) {
        size += column_open.size() + decimal_digits(width) + column_close.size();
    }
    if (!widths.empty()) size += widths.size() - 1;
    for (const auto& row : rows) {
        size += row_open.size() + row_id_open.size() + uuid_chars + row_close.size();
        for (const auto& text : row) {
            size += cell_open.size() + uuid_chars + paragraph_id_close.size() +
                    escaped_size(text) + text_close.size() + uuid_chars + cell_close.size();
        }
        if (!row.empty()) size += row.size() - 1;
        cells += row.size();
    }
    if (!rows.empty()) size += rows.size() - 1;

    // The table's identifier, one per row and two per cell (the cell's and
    // its paragraph's), drawn in one go.
    const std::size_t ids = 1 + rows.size() + 2 * cells;
    auto entropy = std::make_unique_for_overwrite<std::byte[]>(ids * uuid_bytes);
    if (Status drawn = random.fill(std::span(entropy.get(), ids * uuid_bytes)); !drawn) {
        return drawn.error();
    }
    const std::byte* next_id = entropy.get();

    std::string document(size, '\0');
    char* out = document.data();
    out = put(out, document_open);
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (c != 0) *out++ = ',';
        out = put(out, column_open);
        out = put_decimal(out, widths[c]);
        out = put(out, column_close);
    }
    out = put(out, table_id_open);
    out = put_uuid(out, next_id);
    next_id += uuid_bytes;
    out = put(out, table_id_close);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r != 0) *out++ = ',';
        out = put(out, row_open);
        const auto& row = rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c != 0) *out++ = ',';
            out = put(out, cell_open);
            out = put_uuid(out, next_id);
            next_id += uuid_bytes;
            out = put(out, paragraph_id_close);
            out = put_escaped(out, row[c]);
            out = put(out, text_close);
            out = put_uuid(out, next_id);
            next_id += uuid_bytes;
            out = put(out, cell_close);
        }
        out = put(out, row_id_open);
        out = put_uuid(out, next_id);
        next_id += uuid_bytes;
        out = put(out, row_close);
    }
    out = put(out, document_close);
    return document;
}

std::string build_plain_text(const TableRows& rows) {
    std::size_t size = 0;
    for (const auto& row : rows) {
        for (const auto& text : row) size += text.size();
        if (!row.empty()) size += row.size() - 1;
    }
    if (!rows.empty()) size += rows.size() - 1;

    std::string plain(size, '\0');
    char* out = plain.data();
    const auto put_cell = [&out](std::string_view text) {
        const char* p = text.data();
        const std::size_t n = text.size();
        std::size_t i = 0;
        for (; i + block <= n; i += block) {
            const Bytes16 v = load_block(p + i);
            const auto breaks = reinterpret_cast<Bytes16>((v == '\t') | (v == '\n') | (v == '\r'));
            store_block(out, (v & ~breaks) | (breaks & ' '));
            out += block;
        }
        for (; i < n; ++i) {
            const char c = p[i];
            *out++ = (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
        }
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r != 0) *out++ = '\n';
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c != 0) *out++ = '\t';
            put_cell(rows[r][c]);
        }
    }
    return plain;
}

}  // namespace velvinor::telegram
