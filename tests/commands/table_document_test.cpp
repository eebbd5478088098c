/*
 * Compares the documents and plain texts built from table rows, character for character, with
 * texts written out by hand. Identifiers are random, so take_ids first swaps them for a
 * placeholder and hands them back; the text and the identifiers are then checked apart. The
 * helpers ending in _json assemble the expected text from cells up to the whole document. Several
 * random sources take the place of a real one, so that tests can count requests, repeat the same
 * identifiers, fix their bytes or make the drawing fail.
 */
#include "commands/telegram/table_document.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace velvinor::telegram {
namespace {

// The text is distinctive so that a test can tell this very error from one the builder might make
// up itself.
class FailingRandomSource final : public shell::RandomSource {
public:
    Status fill(std::span<std::byte>) override { return make_error("no entropy today"); }
};

// Fills every request from a counter, so each id shows which bytes it took.
class CountingRandomSource final : public shell::RandomSource {
public:
    Status fill(std::span<std::byte> out) override {
        ++calls;
        bytes += out.size();
        // The counter runs on from one request to the next and wraps from 255 to 0. The first
        // sixteen bytes after construction are 00 to 0f, so two fresh sources give the same
        // identifiers.
        for (auto& b : out) b = static_cast<std::byte>(next++);
        return {};
    }
    int calls = 0;
    std::size_t bytes = 0;
    unsigned char next = 0;
};

// Gives all identifiers the same bytes, so it suits tests of their form but none that needs them
// to differ.
class ConstantRandomSource final : public shell::RandomSource {
public:
    explicit ConstantRandomSource(std::byte value) : value_(value) {}
    Status fill(std::span<std::byte> out) override {
        std::fill(out.begin(), out.end(), value_);
        return {};
    }

private:
    std::byte value_;
};

// Ends with the opening quote of the value, so a match plus the key's length is where the
// identifier starts.
constexpr std::string_view id_key = R"("id":")";
constexpr std::string_view blank_id = "<id>";

// Replaces every identifier with a placeholder and returns them in document
// order. Cell texts cannot fake an id member: their quotes are escaped.
std::vector<std::string> take_ids(std::string& document) {
    // The document is changed in place and shrinks, a 36-character identifier becoming the 4 of
    // the placeholder. The search therefore goes on from the start of the value just replaced, as
    // a position behind the old value would skip text.
    std::vector<std::string> ids;
    for (std::size_t at = document.find(id_key); at != std::string::npos;
         at = document.find(id_key, at)) {
        const std::size_t start = at + id_key.size();
        const std::size_t end = document.find('"', start);
        ids.push_back(document.substr(start, end - start));
        document.replace(start, end - start, blank_id);
        at = start;
    }
    return ids;
}

// The 4 opening the third group is the version. The fourth group opens with 8, 9, a or b, the
// digits whose top two bits are 10, the variant. Capitals do not match, and regex_match demands
// that the whole string fits.
bool is_uuid_v4(const std::string& id) {
    static const std::regex form(
        "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(id, form);
}

// The expected text, written from the messenger's format by hand, with ids
// blanked. `text` is the cell text as it must appear inside the quotes.
std::string cell_json(std::string_view text) {
    // A cell carries two identifiers, first that of its paragraph and then its own; the counts in
    // the tests below rest on this. Comparison is by text, so the order of the members matters as
    // much as their values.
    return std::string(R"({"blocks":[{"type":"paragraph","value":{"id":"<id>","paragraph":{)"
                       R"("alignment":"natural","firstLineIndent":0,"headIndent":0,)"
                       R"("lineHeightMultiple":1,"paragraphSpacingAfter":0,"paragraphSpacingBefore":0},)"
                       R"("runs":[{"attributes":{},"text":")") +
           std::string(text) +
           R"("}],"style":"body"}}],"colspan":1,"horizontalAlignment":"natural","id":"<id>",)"
           R"("isHeader":false,"rowspan":1,"verticalAlignment":"top"})";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        // Tells the first part by the output still being empty, which holds as long as no part is
        // an empty string. The parts here are JSON objects.
        if (!out.empty()) out += ',';
        out += part;
    }
    return out;
}

std::string row_json(const std::vector<std::string>& cells) {
    return R"({"cells":[)" + joined(cells) + R"(],"id":"<id>"})";
}

std::string document_json(const std::vector<std::string>& columns,
                          const std::vector<std::string>& rows) {
    // The table's identifier stands before the rows, which makes it the first one that take_ids
    // returns.
    return R"({"blocks":[{"type":"table","value":{"bordered":true,"columns":[)" + joined(columns) +
           R"(],"compact":true,"id":"<id>","rows":[)" + joined(rows) +
           R"(]}}],"layoutDirection":"auto","schemaVersion":1})";
}

std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// A source that draws like a real one, so that identifiers come out as they
// would from the program's.
class SeededRandomSource final : public shell::RandomSource {
public:
    Status fill(std::span<std::byte> out) override {
        for (std::byte& b : out) b = static_cast<std::byte>(engine_());
        return {};
    }

private:
    // Seeded anew for each object. With a fixed seed two calls of build would draw the same
    // identifiers, and the test that wants them all different would fail.
    std::mt19937_64 engine_{std::random_device{}()};
};

std::string build(const TableRows& rows, const TableWidths& widths) {
    SeededRandomSource random;
    auto document = build_table_document(rows, widths, random);
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and an empty string goes back, which then fails the caller's comparison as well.
    EXPECT_TRUE(document.ok()) << document.error().text;
    return document.ok() ? document.value().to_string() : std::string();
}

// The text is written out whole instead of with the helpers, so a mistake in them cannot hide one
// in the builder.
TEST(TableDocument, OneCellIsTheWholeFormat) {
    std::string document = build({{"A"}}, {120});
    const auto ids = take_ids(document);

    EXPECT_EQ(document,
              R"({"blocks":[{"type":"table","value":{"bordered":true,"columns":[{"width":120}],)"
              R"("compact":true,"id":"<id>","rows":[{"cells":[{"blocks":[{"type":"paragraph",)"
              R"("value":{"id":"<id>","paragraph":{"alignment":"natural","firstLineIndent":0,)"
              R"("headIndent":0,"lineHeightMultiple":1,"paragraphSpacingAfter":0,)"
              R"("paragraphSpacingBefore":0},"runs":[{"attributes":{},"text":"A"}],)"
              R"("style":"body"}}],"colspan":1,"horizontalAlignment":"natural","id":"<id>",)"
              R"("isHeader":false,"rowspan":1,"verticalAlignment":"top"}],"id":"<id>"}]}}],)"
              R"("layoutDirection":"auto","schemaVersion":1})");
    // One identifier each for the table, the row, the cell and its paragraph.
    ASSERT_EQ(ids.size(), 4u);
    for (const auto& id : ids) EXPECT_TRUE(is_uuid_v4(id)) << id;
    EXPECT_EQ(std::set(ids.begin(), ids.end()).size(), 4u);
}

TEST(TableDocument, RowsAndColumnsKeepTheirOrder) {
    // The widths are in neither rising nor falling order, so a reordering would show. The last is
    // the largest an unsigned 32-bit number can hold.
    std::string document = build({{"a", "b", "c"}, {"d", "e", "f"}}, {7, 1, 4294967295u});
    take_ids(document);

    EXPECT_EQ(document,
              document_json({R"({"width":7})", R"({"width":1})", R"({"width":4294967295})"},
                            {row_json({cell_json("a"), cell_json("b"), cell_json("c")}),
                             row_json({cell_json("d"), cell_json("e"), cell_json("f")})}));
}

TEST(TableDocument, CellTextsAreEscapedExactlyAsJsonRequires) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    };
    // The strings of one repeated mark test growth: 40 quotes become 80 characters, and 40 times
    // U+001F become 240, six for each byte. The string with all control characters is given its
    // length of 32, because it starts with a zero byte and would otherwise end there.
    const Case cases[] = {
        {"tab and line feed", "a\tb\nc", R"(a\tb\nc)"},
        {"carriage return line feed", "x\r\ny", R"(x\r\ny)"},
        {"empty", "", ""},
        {"Cyrillic and emoji stay raw", "Привет, мир 👋🏽", "Привет, мир 👋🏽"},
        {"quote and reverse solidus", R"(say "hi" to C:\dir)", R"(say \"hi\" to C:\\dir)"},
        {"solidus and U+007F stay raw", "a/b\x7f", "a/b\x7f"},
        {"U+0001", "\x01", R"(\u0001)"},
        {"U+001F", "\x1f", R"(\u001f)"},
        {"every control character",
         std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                     "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f",
                     32),
         R"(\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
         R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c)"
         R"(\u001d\u001e\u001f)"},
        // Long enough to cross several sixteen-byte blocks, with the marks
        // at the start, inside and at the end of blocks and in the tail.
        {"marks across block boundaries", "\"1234567\\abcdefgh\x02ijklmn\"opqrstuvwxyz\x1f\n",
         R"(\"1234567\\abcdefgh\u0002ijklmn\"opqrstuvwxyz\u001f\n)"},
        {"long plain text", std::string(100, 'x'), std::string(100, 'x')},
        // Escapes of every kind at every offset of a sixteen-byte block.
        {"dense mixed escapes", repeat("ab\x01\"\\\nc", 11), repeat(R"(ab\u0001\"\\\nc)", 11)},
        {"nothing but quotes", std::string(40, '"'), repeat(R"(\")", 40)},
        {"nothing but U+001F", std::string(40, '\x1f'), repeat(R"(\u001f)", 40)},
    };
    for (const auto& c : cases) {
        std::string document = build({{c.text}}, {120});
        take_ids(document);
        EXPECT_EQ(document, document_json({R"({"width":120})"}, {row_json({cell_json(c.written)})}))
            << c.name;
    }
}

// Copying the cells' written forms gives the document that escaping them
// gives, identifiers and all, whichever cells have one; a list of forms of
// another length is not used.
TEST(TableDocument, CopiedWrittenFormsGiveTheSameDocument) {
    const TableRows rows = {{"a\tb", "", "say \"hi\""}, {"C:\\dir", "Привет", std::string(70, '"')}};
    // One form per cell in row order, each being exactly what escaping that cell gives.
    const std::string forms[] = {R"(a\tb)", "", R"(say \"hi\")", R"(C:\\dir)", "Привет", repeat(R"(\")", 70)};
    const auto document = [&](const EscapedCells& escaped) {
        // A new counting source for each build makes the identifiers repeat, so whole documents
        // can be compared without blanking them.
        CountingRandomSource random;
        auto built = build_table_document(rows, escaped, {3, 4, 5}, random);
        EXPECT_TRUE(built.ok());
        return built.ok() ? built.value().to_string() : std::string();
    };
    // An empty list does not have the six entries the table calls for, so every cell is escaped.
    // This is the yardstick for the rest.
    const std::string escaping_all = document({});
    ASSERT_FALSE(escaping_all.empty());
    // Runs through all 64 choices of cells with a form. Bit i stands for cell i: with `copied` at
    // 5, cells 0 and 2 have their forms copied and the other four are escaped.
    for (unsigned copied = 0; copied < (1u << std::size(forms)); ++copied) {
        EscapedCells escaped;
        for (std::size_t i = 0; i < std::size(forms); ++i) {
            escaped.push_back((copied >> i & 1) != 0 ? std::optional<std::string_view>(forms[i]) : std::nullopt);
        }
        EXPECT_EQ(document(escaped), escaping_all) << "copied cells " << copied;
    }
    // One entry for six cells: the list is passed over as a whole, and its entry does not even
    // reach the first cell.
    EXPECT_EQ(document(EscapedCells{std::string_view("wrong")}), escaping_all);

    // A form is written as it is given, not the text escaped again.
    EscapedCells marked(std::size(forms));
    // Entry 4 is the middle cell of the second row, whose text is another. The builder does not
    // compare a form with its cell, so whoever supplies forms must make sure that they match.
    marked[4] = std::string_view("given form");
    EXPECT_NE(document(marked).find(R"("text":"given form")"), std::string::npos);
}

TEST(TableDocument, EveryIdIsFreshAndTwoBuildsDifferOnlyInIds) {
    const TableRows rows = {{"a", "", "c"}, {"d", "e", "f"}, {"", "", ""}};
    const TableWidths widths = {10, 20, 30};
    std::string first = build(rows, widths);
    std::string second = build(rows, widths);
    const auto first_ids = take_ids(first);
    const auto second_ids = take_ids(second);

    EXPECT_EQ(first, second);
    // One for the table, three for the rows and two for each of nine cells, 22 in all.
    EXPECT_EQ(first_ids.size(), 1u + 3u + 2u * 9u);
    std::set<std::string> all(first_ids.begin(), first_ids.end());
    all.insert(second_ids.begin(), second_ids.end());
    // A set drops duplicates, so a size of 44 means that no identifier occurs twice, within a
    // build or across both.
    EXPECT_EQ(all.size(), first_ids.size() + second_ids.size());
    for (const auto& id : all) EXPECT_TRUE(is_uuid_v4(id)) << id;
}

TEST(TableDocument, DrawsAllRandomBytesInOneRequest) {
    CountingRandomSource random;
    auto document = build_table_document({{"a", "b"}, {"c", "d"}, {"e", "f"}}, {1, 2}, random);
    ASSERT_TRUE(document.ok());

    EXPECT_EQ(random.calls, 1);
    // Sixteen bytes for each of 1 table, 3 rows and 6 cells with two identifiers: 16 * 16 = 256.
    // Columns have none, so the widths do not count.
    EXPECT_EQ(random.bytes, 16u * (1 + 3 + 2 * 6));
}

TEST(TableDocument, IdsAreTheDrawnBytesWithVersionAndVariantSet) {
    struct Case {
        const char* name;
        // A function, not a source, because the sources are of different types and the counting
        // one must start from zero.
        std::function<std::unique_ptr<shell::RandomSource>()> source;
        const char* table_id;
    };
    // Two bytes of the sixteen are altered. Byte 6 keeps its low four bits under a 4, so 06
    // becomes 46 and ff becomes 4f. Byte 8 keeps its low six bits under the bits 10, so 08 becomes
    // 88 and ff becomes bf. The counting case also shows that the table takes the first sixteen
    // bytes drawn.
    const Case cases[] = {
        {"all zero", [] { return std::make_unique<ConstantRandomSource>(std::byte{0x00}); },
         "00000000-0000-4000-8000-000000000000"},
        {"all ones", [] { return std::make_unique<ConstantRandomSource>(std::byte{0xff}); },
         "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {"counting", [] { return std::make_unique<CountingRandomSource>(); },
         "00010203-0405-4607-8809-0a0b0c0d0e0f"},
    };
    for (const auto& c : cases) {
        auto random = c.source();
        auto document = build_table_document({{"A"}}, {1}, *random);
        ASSERT_TRUE(document.ok()) << c.name;
        std::string text = document.value().to_string();
        const auto ids = take_ids(text);
        ASSERT_FALSE(ids.empty()) << c.name;
        EXPECT_EQ(ids.front(), c.table_id) << c.name;
    }
}

// The source's own message must arrive unchanged, and no document may come with it.
TEST(TableDocument, FailingRandomSourceIsPassedOn) {
    FailingRandomSource random;
    auto document = build_table_document({{"A"}}, {120}, random);
    ASSERT_FALSE(document.ok());
    EXPECT_EQ(document.error().text, "no entropy today");
}

TEST(PlainText, CellsJoinedByTabsAndRowsByLineFeeds) {
    struct Case {
        const char* name;
        TableRows rows;
        std::string expected;
    };
    // Tabs and line breaks inside a cell become spaces, so those left in the output are separators
    // alone. Replacement is byte for byte, which is why \r\n gives two spaces and lengths stay the
    // same. Separators stand between cells and rows, not after the last: a row of two empty cells
    // is a single tab. U+0001 stays raw here, while the document writes it as an escape. The 17
    // line feeds reach one byte past a sixteen-byte block.
    const Case cases[] = {
        {"one cell", {{"A"}}, "A"},
        {"two rows of three", {{"a", "b", "c"}, {"d", "e", "f"}}, "a\tb\tc\nd\te\tf"},
        {"tab and line feed become spaces", {{"a\tb\nc", "d"}}, "a b c\td"},
        {"carriage return line feed becomes two spaces", {{"x\r\ny"}}, "x  y"},
        {"empty cells", {{"", "x", ""}, {"", ""}}, "\tx\t\n\t"},
        {"a row of one empty cell is an empty line", {{"a"}, {""}, {"b"}}, "a\n\nb"},
        {"everything else unchanged", {{"Привет 👋 \"q\" \\ / \x01\x7f"}},
         "Привет 👋 \"q\" \\ / \x01\x7f"},
        {"breaks across block boundaries", {{"\t1234567\nabcdefgh\rijklmnopqrs\t"}},
         " 1234567 abcdefgh ijklmnopqrs "},
        {"dense breaks", {{repeat("a\tb\r\nc", 10), repeat("\n", 17)}},
         repeat("a b  c", 10) + "\t" + std::string(17, ' ')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_plain_text(c.rows).to_string(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace velvinor::telegram
