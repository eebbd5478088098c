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
// a comparison is all ones where the byte passes.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef std::uint64_t Words2 __attribute__((vector_size(16)));

constexpr std::size_t block = 16;

Bytes16 load_block(const char* p) {
    Bytes16 v;
    std::memcpy(&v, p, block);
    return v;
}

void store_block(char* out, Bytes16 v) { std::memcpy(out, &v, block); }

Bytes16 control_lanes(Bytes16 v) { return reinterpret_cast<Bytes16>(v < 0x20); }

// Bytes that a JSON string cannot hold as themselves.
Bytes16 escape_lanes(Bytes16 v) {
    return control_lanes(v) | reinterpret_cast<Bytes16>((v == '"') | (v == '\\'));
}

// Little-endian loads put the first byte of the text in the lowest bits.
static_assert(std::endian::native == std::endian::little,
              "the block scans locate bytes from the low end");

// The sum of all sixteen lanes, each at most 255 / 16 so that the two words
// add without carries and the multiply gathers their bytes into the top one.
std::size_t lane_sum(Bytes16 lanes) {
    const auto words = reinterpret_cast<Words2>(lanes);
    return static_cast<std::size_t>(((words[0] + words[1]) * 0x0101010101010101ULL) >> 56);
}

// Texts are read in whole blocks; what is left after the last whole block
// that has another one behind it (fewer than two blocks) is first copied
// into this padding, where a space stands for every missing byte. A space
// needs no escape, so a padded block is scanned like any other and only the
// count of its real bytes says how far the output moves.
struct PaddedTail {
    alignas(block) char bytes[3 * block];
    std::size_t size;

    PaddedTail(const char* p, std::size_t n) : size(n) {
        std::memset(bytes, ' ', sizeof bytes);
        if (n != 0) std::memcpy(bytes, p, n);
    }
};

// Bytes that the escaped text may take at most: a control character counts
// as the long \u00XX form even where a two-byte escape will do. That count
// needs no sorting of the control characters, and the document is cut to
// its real length at the end; the difference stays as spare capacity.
std::size_t escaped_size_bound(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t size = n;
    std::size_t i = 0;
    // Each lane gains at most 1 a block, so a run of 15 blocks keeps the
    // lanes small enough for lane_sum.
    constexpr std::size_t run = 15 * block;
    while (i + block <= n) {
        const std::size_t run_end = i + std::min(run, (n - i) / block * block);
        Bytes16 escapes{};
        Bytes16 controls{};
        for (; i < run_end; i += block) {
            const Bytes16 v = load_block(p + i);
            escapes -= escape_lanes(v);
            controls -= control_lanes(v);
        }
        size += lane_sum(escapes) + 4 * lane_sum(controls);
    }
    const PaddedTail tail(p + i, n - i);
    const Bytes16 v = load_block(tail.bytes);
    size += lane_sum(escape_lanes(v) & 1) + 4 * lane_sum(control_lanes(v) & 1);
    return size;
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

// One block of text, escaped. `p` must have a second block behind the
// first: each run of plain bytes goes out as a full block read from where
// the run starts, each escape as eight bytes, so the stores reach up to 24
// bytes past the escaped block; what follows overwrites the surplus.
[[gnu::always_inline]] inline char* put_escaped_block(char* out, const char* p) {
    const Bytes16 v = load_block(p);
    store_block(out, v);
    const auto words = reinterpret_cast<Words2>(escape_lanes(v));
    if ((words[0] | words[1]) == 0) return out + block;
    // One bit a lane, in text order, so that one loop walks the escapes.
    constexpr std::uint64_t top_bits = 0x8080808080808080ULL;
    constexpr std::uint64_t gather = 0x0002040810204081ULL;
    std::uint32_t lanes = static_cast<std::uint32_t>(((words[0] & top_bits) * gather) >> 56) |
                          static_cast<std::uint32_t>(((words[1] & top_bits) * gather) >> 48 & 0xff00);
    std::size_t plain_from = 0;
    for (; lanes != 0; lanes &= lanes - 1) {
        const auto at = static_cast<std::size_t>(std::countr_zero(lanes));
        store_block(out, load_block(p + plain_from));
        out += at - plain_from;
        const auto c = static_cast<unsigned char>(p[at]);
        std::memcpy(out, escape_text[c].data(), 8);
        out += escaped_length[c];
        plain_from = at + 1;
    }
    store_block(out, load_block(p + plain_from));
    return out + (block - plain_from);
}

// The text escaped for a JSON string. The stores reach up to 32 bytes past
// the end of the escaped text; every text in the document is followed by
// more than that of fixed text, which is written afterwards.
char* put_escaped(char* out, std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; i + 2 * block <= n; i += block) out = put_escaped_block(out, p + i);
    if (i == n) return out;
    const PaddedTail tail(p + i, n - i);
    out = put_escaped_block(out, tail.bytes);
    if (tail.size <= block) return out - (block - tail.size);
    out = put_escaped_block(out, tail.bytes + block);
    return out - (2 * block - tail.size);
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

char* put(char* out, std::string_view piece) {
    std::memcpy(out, piece.data(), piece.size());
    return out + piece.size();
}

void put_word(char* out, std::uint64_t word) { std::memcpy(out, &word, sizeof word); }

// Sixteen random bytes as a version-4 UUID: the high nibble of byte 6 is the
// version, the two high bits of byte 8 the variant (binary 10). The nibbles
// become digits lane by lane, high before low, and the 32 digits go out as
// words with the four hyphens merged in.
char* put_uuid(char* out, const std::byte* random) {
    constexpr Bytes16 keep = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x0f, 0xff,
                              0x3f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    constexpr Bytes16 set = {0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 0};
    Bytes16 v;
    std::memcpy(&v, random, uuid_bytes);
    v = (v & keep) | set;
    // Nibbles compare as signed bytes, which the vector units do in one step.
    typedef signed char SignedBytes16 __attribute__((vector_size(16)));
    const auto digits = [](Bytes16 nibbles) {
        const auto letters = reinterpret_cast<SignedBytes16>(nibbles) > 9;
        return nibbles + '0' + (reinterpret_cast<Bytes16>(letters) & ('a' - '0' - 10));
    };
    const Bytes16 high = digits(v >> 4);
    const Bytes16 low = digits(v & 0xf);
    const auto first = reinterpret_cast<Words2>(__builtin_shufflevector(
        high, low, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const auto second = reinterpret_cast<Words2>(__builtin_shufflevector(
        high, low, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    constexpr std::uint64_t hyphen = '-';
    put_word(out, first[0]);
    put_word(out + 8, hyphen | (first[1] & 0xffffffffULL) << 8 | hyphen << 40 |
                          (first[1] >> 32) << 48);
    put_word(out + 16, first[1] >> 48 | hyphen << 16 | (second[0] & 0xffffffffULL) << 24 |
                           hyphen << 56);
    put_word(out + 24, second[0] >> 32 | second[1] << 32);
    const auto last = static_cast<std::uint32_t>(second[1] >> 32);
    std::memcpy(out + 32, &last, sizeof last);
    return out + uuid_chars;
}

}  // namespace

Result<shell::ByteBuffer> build_table_document(const TableRows& rows, const TableWidths& widths,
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
                    escaped_size_bound(text) + text_close.size() + uuid_chars + cell_close.size();
        }
        if (!row.empty()) size += row.size() - 1;
        cells += row.size();
    }
    if (!rows.empty()) size += rows.size() - 1;

    // The table's identifier, one per row and two per cell (the cell's and
    // its paragraph's), drawn in one go.
    const std::size_t ids = 1 + rows.size() + 2 * cells;
    // Left uninitialised: fill() writes every byte.
    shell::ByteBuffer entropy = shell::ByteBuffer::with_capacity(ids * uuid_bytes);
    const auto random_bytes = std::span(reinterpret_cast<std::byte*>(entropy.data()), ids * uuid_bytes);
    if (Status drawn = random.fill(random_bytes); !drawn) return drawn.error();
    const std::byte* next_id = random_bytes.data();

    // Every byte up to the end is written below; none is cleared first.
    shell::ByteBuffer document = shell::ByteBuffer::with_capacity(size);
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
    document.set_size(static_cast<std::size_t>(out - document.data()));
    return document;
}

shell::ByteBuffer build_plain_text(const TableRows& rows) {
    std::size_t size = 0;
    for (const auto& row : rows) {
        for (const auto& text : row) size += text.size();
        if (!row.empty()) size += row.size() - 1;
    }
    if (!rows.empty()) size += rows.size() - 1;

    shell::ByteBuffer plain = shell::ByteBuffer::with_capacity(size);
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
    plain.set_size(size);
    return plain;
}

}  // namespace velvinor::telegram
