#include "commands/telegram/table_document.hpp"

#include "commands/telegram/byte_blocks.hpp"
#include "commands/telegram/json_escape.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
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

// The plain text and the identifiers are made a block at a time.
using blocks::block;
using blocks::Bytes16;
using blocks::load_block;
using blocks::store_block;
using blocks::Words2;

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

Result<util::ByteBuffer> build_table_document(const TableRows& rows, const TableWidths& widths,
                                               shell::RandomSource& random) {
    return build_table_document(rows, EscapedCells{}, widths, random);
}

Result<util::ByteBuffer> build_table_document(const TableRows& rows, const EscapedCells& escaped,
                                               const TableWidths& widths, shell::RandomSource& random) {
    std::size_t cells = 0;
    for (const auto& row : rows) cells += row.size();
    // The form to copy for cell `cell` (counted in row order), if any.
    const std::optional<std::string_view> none;
    const auto written = [&](std::size_t cell) -> const std::optional<std::string_view>& {
        return escaped.size() == cells ? escaped[cell] : none;
    };

    // Sized from the cells actually present rather than from widths, so
    // that the writer stays inside its buffer whatever it is given.
    std::size_t size = document_open.size() + table_id_open.size() + uuid_chars +
                       table_id_close.size() + document_close.size();
    for (std::uint32_t width : widths) {
        size += column_open.size() + decimal_digits(width) + column_close.size();
    }
    if (!widths.empty()) size += widths.size() - 1;
    std::size_t cell = 0;
    for (const auto& row : rows) {
        size += row_open.size() + row_id_open.size() + uuid_chars + row_close.size();
        for (const auto& text : row) {
            const auto& form = written(cell++);
            size += cell_open.size() + uuid_chars + paragraph_id_close.size() +
                    (form ? form->size() : max_escaped_size(text.size())) + text_close.size() + uuid_chars +
                    cell_close.size();
        }
        if (!row.empty()) size += row.size() - 1;
    }
    if (!rows.empty()) size += rows.size() - 1;

    // The table's identifier, one per row and two per cell (the cell's and
    // its paragraph's), drawn in one go.
    const std::size_t ids = 1 + rows.size() + 2 * cells;
    // Left uninitialised: fill() writes every byte.
    util::ByteBuffer entropy = util::ByteBuffer::with_capacity(ids * uuid_bytes);
    const auto random_bytes = std::span(reinterpret_cast<std::byte*>(entropy.data()), ids * uuid_bytes);
    if (Status drawn = random.fill(random_bytes); !drawn) return drawn.error();
    const std::byte* next_id = random_bytes.data();
    const JsonEscaper escaper = fastest_json_escaper();

    // Every byte up to the end is written below; none is cleared first.
    util::ByteBuffer document = util::ByteBuffer::with_capacity(size);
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
    cell = 0;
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
            const auto& form = written(cell++);
            out = form ? put(out, *form) : put_json_escaped(out, row[c], escaper);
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

util::ByteBuffer build_plain_text(const TableRows& rows) {
    std::size_t size = 0;
    for (const auto& row : rows) {
        for (const auto& text : row) size += text.size();
        if (!row.empty()) size += row.size() - 1;
    }
    if (!rows.empty()) size += rows.size() - 1;

    util::ByteBuffer plain = util::ByteBuffer::with_capacity(size);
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
