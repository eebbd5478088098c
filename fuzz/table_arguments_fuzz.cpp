// Arbitrary bytes as the argument object of the table copy command, through
// reading, the limits and both renderings. A second reader built on the JSON
// library's tree API must agree with the argument reader; every accepted
// table must come back out of its document unchanged, the document must
// match a plain byte-by-byte writer whether or not the cells' written forms
// are copied, and the plain text a plain reference.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "commands/telegram/table_arguments.hpp"
#include "commands/telegram/table_document.hpp"
#include "commands/telegram/table_limits.hpp"
#include "util/json_text.hpp"

namespace {

using velvinor::telegram::TableArguments;
using velvinor::telegram::TableRows;
using velvinor::telegram::TableWidths;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "table_arguments_fuzz: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

// Deterministic, so that a crash reproduces from its input alone.
class SplitMixRandomSource final : public velvinor::shell::RandomSource {
public:
    explicit SplitMixRandomSource(std::uint64_t seed) : state_(seed) {}
    velvinor::Status fill(std::span<std::byte> out) override {
        for (std::size_t at = 0; at < out.size(); at += 8) {
            std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            z ^= z >> 31;
            std::memcpy(out.data() + at, &z, std::min<std::size_t>(8, out.size() - at));
        }
        return {};
    }

private:
    std::uint64_t state_;
};

// What the tree reader expects of the argument reader. Empty when the tree
// API cannot tell: it refuses numbers beyond 64 bits and reads -0 as 0,
// where the text alone decides.
enum class Expect { accept, rows_missing, rows_invalid, widths_missing, widths_invalid };

std::size_t nesting(std::string_view json) {
    std::size_t depth = 0, deepest = 0;
    for (char c : json) {
        if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        if ((c == ']' || c == '}') && depth > 0) --depth;
    }
    return deepest;
}

std::optional<Expect> expect_from_tree(std::string_view json, TableArguments& expected) {
    namespace dom = simdjson::dom;
    // Both readers bound nesting near 1024, counted slightly differently.
    if (nesting(json) > 1000) return std::nullopt;
    dom::parser parser;
    dom::element root;
    const auto error = parser.parse(json.data(), json.size()).get(root);
    if (error == simdjson::NUMBER_ERROR) return std::nullopt;
    if (error) return Expect::rows_invalid;
    dom::object object;
    if (root.get_object().get(object)) return Expect::rows_invalid;

    std::optional<dom::element> rows, widths;
    for (auto [key, value] : object) {
        if (key == "rows" && !rows) rows = value;
        if (key == "widths" && !widths) widths = value;
    }
    if (!rows) return Expect::rows_missing;
    dom::array row_list;
    if (rows->get_array().get(row_list)) return Expect::rows_invalid;
    for (dom::element row : row_list) {
        dom::array cells;
        if (row.get_array().get(cells)) return Expect::rows_invalid;
        auto& expected_row = expected.rows.emplace_back();
        for (dom::element cell : cells) {
            std::string_view text;
            if (cell.get_string().get(text)) return Expect::rows_invalid;
            expected_row.emplace_back(text);
        }
    }
    if (!widths) return Expect::widths_missing;
    dom::array width_list;
    if (widths->get_array().get(width_list)) return Expect::widths_invalid;
    for (dom::element width : width_list) {
        if (width.type() != dom::element_type::INT64) return Expect::widths_invalid;
        const std::int64_t value = width.get_int64().value_unsafe();
        if (value < 0 || value > 4294967295LL) return Expect::widths_invalid;
        expected.widths.push_back(static_cast<std::uint32_t>(value));
    }
    if (json.find("-0") != std::string_view::npos) return std::nullopt;
    return Expect::accept;
}

Expect classify(const velvinor::Result<TableArguments>& read) {
    if (read.ok()) return Expect::accept;
    const std::string& text = read.error().text;
    const bool rows = text.find("`rows`") != std::string::npos;
    const bool widths = text.find("`widths`") != std::string::npos;
    const bool missing = text.find("missing") != std::string::npos;
    require(rows != widths, "error names exactly one member");
    require(text.find("`copy_telegram_table`") != std::string::npos, "error names the command");
    if (rows) return missing ? Expect::rows_missing : Expect::rows_invalid;
    return missing ? Expect::widths_missing : Expect::widths_invalid;
}

// A cell text as the document must hold it, by the program's general JSON
// writer: the texts are well-formed UTF-8 by now, and on those the two
// writers must agree byte for byte.
std::string escape_reference(std::string_view text) {
    std::string out;
    velvinor::util::append_json_string(out, text);
    return out.substr(1, out.size() - 2);
}

// The document written the slow, obvious way, with the identifiers taken in
// the order they stand in the text.
std::string document_reference(const TableRows& rows, const TableWidths& widths,
                               const std::vector<std::string>& ids) {
    std::size_t next = 0;
    std::string out = R"({"blocks":[{"type":"table","value":{"bordered":true,"columns":[)";
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (c) out += ',';
        out += R"({"width":)" + std::to_string(widths[c]) + "}";
    }
    out += R"(],"compact":true,"id":")" + ids.at(next++) + R"(","rows":[)";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r) out += ',';
        out += R"({"cells":[)";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c) out += ',';
            out += R"({"blocks":[{"type":"paragraph","value":{"id":")" + ids.at(next++);
            out += R"(","paragraph":{"alignment":"natural","firstLineIndent":0,"headIndent":0,)"
                   R"("lineHeightMultiple":1,"paragraphSpacingAfter":0,"paragraphSpacingBefore":0},)"
                   R"("runs":[{"attributes":{},"text":")";
            out += escape_reference(rows[r][c]);
            out += R"("}],"style":"body"}}],"colspan":1,"horizontalAlignment":"natural","id":")" +
                   ids.at(next++) + R"(","isHeader":false,"rowspan":1,"verticalAlignment":"top"})";
        }
        out += R"(],"id":")" + ids.at(next++) + R"("})";
    }
    out += R"(]}}],"layoutDirection":"auto","schemaVersion":1})";
    require(next == ids.size(), "as many ids as the reference needs");
    return out;
}

std::vector<std::string> ids_in(const std::string& document) {
    constexpr std::string_view key = R"("id":")";
    std::vector<std::string> ids;
    for (std::size_t at = document.find(key); at != std::string::npos;
         at = document.find(key, at + 1)) {
        ids.push_back(document.substr(at + key.size(), 36));
    }
    return ids;
}

bool is_uuid_v4(std::string_view id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

std::string plain_reference(const TableRows& rows) {
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r) out += '\n';
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c) out += '\t';
            for (char ch : rows[r][c]) out += (ch == '\t' || ch == '\r' || ch == '\n') ? ' ' : ch;
        }
    }
    return out;
}

// The document read back with the tree API gives the input's texts and
// widths at the places the format puts them.
void check_read_back(const std::string& document, const TableArguments& table) {
    namespace dom = simdjson::dom;
    dom::parser parser;
    dom::element root;
    require(!parser.parse(document).get(root), "document is JSON");
    dom::element value = root["blocks"].at(0)["value"];
    dom::array columns = value["columns"].get_array();
    require(columns.size() == table.widths.size(), "one column per width");
    std::size_t c = 0;
    for (dom::element column : columns) {
        require(column["width"].get_uint64().value() == table.widths[c++], "width read back");
    }
    dom::array rows = value["rows"].get_array();
    require(rows.size() == table.rows.size(), "one row per input row");
    std::size_t r = 0;
    for (dom::element row : rows) {
        dom::array cells = row["cells"].get_array();
        require(cells.size() == table.rows[r].size(), "one cell per cell text");
        std::size_t k = 0;
        for (dom::element cell : cells) {
            const std::string_view text =
                cell["blocks"].at(0)["value"]["runs"].at(0)["text"].get_string().value();
            require(text == table.rows[r][k++], "cell text read back");
        }
        ++r;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const auto read = velvinor::telegram::read_table_arguments(json);

    TableArguments expected;
    const auto expect = expect_from_tree(json, expected);
    const Expect got = classify(read);
    if (expect) {
        require(got == *expect, "argument reader and tree reader disagree");
        if (got == Expect::accept) {
            require(read.value().rows == expected.rows, "rows as the tree reads them");
            require(read.value().widths == expected.widths, "widths as the tree reads them");
        }
    }
    if (!read.ok() || !velvinor::telegram::check_table_limits(read.value())) return 0;
    const TableArguments& table = read.value();

    // A cell's form as the argument text writes it is used only where it is
    // exactly the document's.
    std::size_t cell = 0;
    require(table.escaped.size() == [&] {
        std::size_t n = 0;
        for (const auto& row : table.rows) n += row.size();
        return n;
    }(), "a written form, or none, for each cell");
    for (const auto& row : table.rows) {
        for (const auto& text : row) {
            const auto& written = table.escaped[cell++];
            if (written) require(*written == escape_reference(text), "a copied form is the escaped text");
        }
    }

    SplitMixRandomSource random(size);
    const auto built =
        velvinor::telegram::build_table_document(table.rows, table.escaped, table.widths, random);
    require(built.ok(), "a table within the limits always builds");
    const std::string document = built.value().to_string();
    SplitMixRandomSource same_random(size);
    const auto escaping_all =
        velvinor::telegram::build_table_document(table.rows, table.widths, same_random);
    require(escaping_all.ok() && escaping_all.value().to_string() == document,
            "copying the written forms changes nothing");
    check_read_back(document, table);

    const auto ids = ids_in(document);
    std::size_t cells = 0;
    for (const auto& row : table.rows) cells += row.size();
    require(ids.size() == 1 + table.rows.size() + 2 * cells, "1 + R + 2RC ids");
    for (const auto& id : ids) require(is_uuid_v4(id), "id is a version-4 UUID");
    require(std::set(ids.begin(), ids.end()).size() == ids.size(), "ids all differ");
    require(document == document_reference(table.rows, table.widths, ids),
            "document equals the reference writer's");

    require(velvinor::telegram::build_plain_text(table.rows) == plain_reference(table.rows),
            "plain text equals the reference");
    return 0;
}
