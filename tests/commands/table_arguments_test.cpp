/*
 * Exercises read_table_arguments, which turns a JSON text into rows and widths or into one of four
 * error texts. Most tests list cases made by accepts or refuses and run them through check, which
 * reads each text into a fresh result. The last two use the form that reads into a TableArguments
 * the caller keeps, and check that a reading replaces what the one before left there. One of them
 * also pins the written forms kept beside the cells: these are views into the argument text, so
 * that text has to outlive them.
 */
#include "commands/telegram/table_arguments.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace velvinor::telegram {
namespace {

// Messages are compared whole, so a change of wording in the reader has to be made here too. An
// absent member and one of the wrong shape have different texts.
const std::string rows_missing = "command `copy_telegram_table`: argument `rows` is missing";
const std::string rows_invalid =
    "command `copy_telegram_table`: argument `rows` must be an array of arrays of strings";
const std::string widths_missing = "command `copy_telegram_table`: argument `widths` is missing";
// The bounds are those of an unsigned 32-bit number: 4294967295 is accepted below and 4294967296
// is refused.
const std::string widths_invalid =
    "command `copy_telegram_table`: argument `widths` must be an array of integers from 0 to "
    "4294967295";

struct Case {
    const char* name;
    std::string json;
    // Holds a value when the text must be read, and then `error` is not looked at. A table without
    // rows still counts as a value here, so it is not mistaken for an expected refusal.
    std::optional<TableArguments> accepted;
    std::string error;
};

// Sets rows and widths alone, since check compares nothing else; the written forms have a test of
// their own.
Case accepts(const char* name, std::string json, TableRows rows, TableWidths widths) {
    return {name, std::move(json), TableArguments{std::move(rows), std::move(widths)}, {}};
}

Case refuses(const char* name, std::string json, std::string error) {
    return {name, std::move(json), std::nullopt, std::move(error)};
}

// A failed ASSERT returns from this function but not from the test that called it, so the
// remaining cases of the loop still run. The streamed error text is evaluated on failure alone,
// when there is an error to read.
void check(const Case& c) {
    const auto read = read_table_arguments(c.json);
    if (c.accepted) {
        ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().text;
        EXPECT_EQ(read.value().rows, c.accepted->rows) << c.name;
        EXPECT_EQ(read.value().widths, c.accepted->widths) << c.name;
    } else {
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.error().text, c.error) << c.name;
    }
}

TEST(TableArguments, GoodShapesAreRead) {
    const Case cases[] = {
        accepts("two rows", R"({"rows":[["a","b"],["c","d"]],"widths":[1,2]})",
                {{"a", "b"}, {"c", "d"}}, {1, 2}),
        accepts("escapes decoded",
                R"({"rows":[["q\"b\\s\/\u0041\u00e9\ud83d\ude00\t\n"]],"widths":[7]})",
                {{"q\"b\\s/Aé😀\t\n"}}, {7}),
        accepts("raw UTF-8 kept", R"({"rows":[["Привет"]],"widths":[3]})", {{"Привет"}}, {3}),
        accepts("blanks between tokens",
                " {\n \"rows\" : [ [ \"a\" ] ] ,\t\"widths\" : [ 5 , 6 ] }\r\n", {{"a"}}, {5, 6}),
        accepts("widths first in the text", R"({"widths":[3],"rows":[["a"]]})", {{"a"}}, {3}),
        accepts("largest width", R"({"rows":[["a"]],"widths":[4294967295]})", {{"a"}},
                {4294967295u}),
        accepts("zero is left to the limits", R"({"rows":[["a"]],"widths":[0]})", {{"a"}}, {0}),
        accepts("empty arrays are left to the limits", R"({"rows":[],"widths":[]})", {}, {}),
        accepts("empty row is left to the limits", R"({"rows":[[]],"widths":[1]})", {{}}, {1}),
        accepts("other members ignored",
                R"({"x":{"y":[1,-2.5e3,{"z":null}],"e":""},"rows":[["a"]],"t":true,)"
                R"("widths":[1],"f":false,"n":null,"s":"\u00e9"})",
                {{"a"}}, {1}),
        accepts("a key written with escapes is the same key",
                R"({"r\u006fws":[["a"]],"widths":[1]})", {{"a"}}, {1}),
        accepts("of a repeated member the first counts",
                R"({"rows":[["first"]],"widths":[1],"rows":5,"widths":"x"})", {{"first"}}, {1}),
    };
    for (const auto& c : cases) check(c);
}

TEST(TableArguments, RowsOfAnotherShapeAreRefused) {
    // The fault moves inwards from the member to a row to a cell, and all three depths give the
    // same message. Widths are good wherever present, so the error can come from the rows alone.
    const Case cases[] = {
        refuses("missing", R"({"widths":[1]})", rows_missing),
        refuses("a string", R"({"rows":"a","widths":[1]})", rows_invalid),
        refuses("an object", R"({"rows":{},"widths":[1]})", rows_invalid),
        refuses("null", R"({"rows":null,"widths":[1]})", rows_invalid),
        refuses("a row that is a string", R"({"rows":["a"],"widths":[1]})", rows_invalid),
        refuses("a later row that is not an array", R"({"rows":[["a"],{}],"widths":[1]})",
                rows_invalid),
        refuses("a cell number", R"({"rows":[["a",1]],"widths":[1,1]})", rows_invalid),
        refuses("a cell boolean", R"({"rows":[[true]],"widths":[1]})", rows_invalid),
        refuses("a cell null", R"({"rows":[[null]],"widths":[1]})", rows_invalid),
        refuses("a cell array", R"({"rows":[[["a"]]],"widths":[1]})", rows_invalid),
    };
    for (const auto& c : cases) check(c);
}

TEST(TableArguments, WidthsOfAnotherShapeAreRefused) {
    // The spelling of a number counts, not its value: -0, 1.0 and 1e3 are whole numbers and still
    // refused. The value beyond 64 bits would expose a reader that lets its sum wrap around into
    // the allowed range.
    const Case cases[] = {
        refuses("missing", R"({"rows":[["a"]]})", widths_missing),
        refuses("not an array", R"({"rows":[["a"]],"widths":5})", widths_invalid),
        refuses("negative", R"({"rows":[["a"]],"widths":[-1]})", widths_invalid),
        refuses("minus zero", R"({"rows":[["a"]],"widths":[-0]})", widths_invalid),
        refuses("one beyond 32 bits", R"({"rows":[["a"]],"widths":[4294967296]})", widths_invalid),
        refuses("beyond 64 bits", R"({"rows":[["a"]],"widths":[99999999999999999999999]})",
                widths_invalid),
        refuses("a fraction", R"({"rows":[["a"]],"widths":[1.0]})", widths_invalid),
        refuses("an exponent", R"({"rows":[["a"]],"widths":[1e3]})", widths_invalid),
        refuses("a string", R"({"rows":[["a"]],"widths":["5"]})", widths_invalid),
        refuses("null", R"({"rows":[["a"]],"widths":[null]})", widths_invalid),
        refuses("a bad one after good ones", R"({"rows":[["a"]],"widths":[1,2,[3]]})",
                widths_invalid),
    };
    for (const auto& c : cases) check(c);
}

TEST(TableArguments, RowsAreCheckedBeforeWidths) {
    // The order of the checks is fixed, not taken from the order in the text: with bad widths
    // standing first, the rows error is still the one reported. A reader that meets bad widths
    // early has to hold that error back until it knows about the rows.
    const Case cases[] = {
        refuses("both bad", R"({"rows":[[1]],"widths":[-1]})", rows_invalid),
        refuses("both bad, widths first in the text", R"({"widths":[-1],"rows":5})", rows_invalid),
        refuses("rows missing, widths bad", R"({"widths":"x"})", rows_missing),
        refuses("both missing", R"({})", rows_missing),
    };
    for (const auto& c : cases) check(c);
}

TEST(TableArguments, TextThatIsNotAJsonObjectIsRefusedAsRows) {
    // Broken JSON outranks a widths error, wherever the break stands. Widths of [-1] alone give
    // the widths message, but followed by "x":[1 2] they give the rows message, so the text must
    // be checked to its end first. Likewise [01] is no JSON number and counts as broken text,
    // while 1.0 is valid JSON of the wrong shape. The 5000 brackets are balanced, so depth is the
    // one reason to refuse them.
    const Case cases[] = {
        refuses("empty", "", rows_invalid),
        refuses("not JSON", "rows", rows_invalid),
        refuses("an array", R"([["a"]])", rows_invalid),
        refuses("unterminated", R"({"rows":[["a"]],"widths":[1])", rows_invalid),
        refuses("unterminated string", R"({"rows":[["a)", rows_invalid),
        refuses("trailing text", R"({"rows":[["a"]],"widths":[1]} x)", rows_invalid),
        refuses("two objects", R"({"rows":[["a"]],"widths":[1]}{})", rows_invalid),
        refuses("trailing comma", R"({"rows":[["a"]],"widths":[1],})", rows_invalid),
        refuses("missing comma in an ignored member", R"({"rows":[["a"]],"widths":[1],"x":[1 2]})",
                rows_invalid),
        refuses("bad atom in an ignored member", R"({"x":tru,"rows":[["a"]],"widths":[1]})",
                rows_invalid),
        refuses("broken deep inside an ignored member",
                R"({"x":{"y":[{"z":[1 2]}]},"rows":[["a"]],"widths":[1]})", rows_invalid),
        refuses("leading zero in an ignored member", R"({"rows":[["a"]],"widths":[1],"x":01})",
                rows_invalid),
        refuses("leading zero in widths", R"({"rows":[["a"]],"widths":[01]})", rows_invalid),
        refuses("bad number in widths", R"({"rows":[["a"]],"widths":[1-2]})", rows_invalid),
        refuses("lone surrogate", R"({"rows":[["\ud800"]],"widths":[1]})", rows_invalid),
        refuses("bad escape in an ignored key", R"({"\q":1,"rows":[["a"]],"widths":[1]})",
                rows_invalid),
        refuses("raw control character in a string", "{\"rows\":[[\"a\x01\"]],\"widths\":[1]}",
                rows_invalid),
        refuses("invalid UTF-8", "{\"rows\":[[\"\xff\"]],\"widths\":[1]}", rows_invalid),
        refuses("widths bad and JSON broken later", R"({"rows":[["a"]],"widths":[-1],"x":[1 2]})",
                rows_invalid),
        refuses("nesting past the bound",
                R"({"rows":[["a"]],"widths":[1],"x":)" + std::string(5000, '[') +
                    std::string(5000, ']') + "}",
                rows_invalid),
    };
    for (const auto& c : cases) check(c);
}

// Together with the 5000 brackets above this puts the nesting bound between two values without
// fixing it.
TEST(TableArguments, ModestNestingInIgnoredMembersIsFine) {
    check(accepts("nesting 100 deep",
                  R"({"x":)" + std::string(100, '[') + std::string(100, ']') +
                      R"(,"rows":[["a"]],"widths":[1]})",
                  {{"a"}}, {1}));
}

// Read over the table of the call before, as the command reads, a table
// comes out as a fresh read gives it: nothing of a larger table before it
// stays behind, whether that one was read or refused.
// Where a cell's text stands in the argument text as the document would
// write it, the reader keeps that form, a view into the caller's text.
TEST(TableArguments, WrittenFormsAreKeptWhereTheDocumentWritesTheSame) {
    const std::string json = "{\"rows\":[ [ \"plain\" , \"tab\\tand \\\"quote\\\"\", \"\" ],"
                             "[\"\\u0041\",\"a\\/b\", \"C:\\\\dir\"\n] ],\"widths\":[1,2,3]}";
    const std::optional<std::string_view> expected[] = {
        "plain", R"(tab\tand \"quote\")", "", std::nullopt, std::nullopt, R"(C:\\dir)",
    };
    TableArguments kept;
    // The second reading goes over the result of the first: the list must again have six entries,
    // not twelve.
    for (int reading = 0; reading < 2; ++reading) {
        ASSERT_TRUE(read_table_arguments(json, kept).ok());
        ASSERT_EQ(kept.rows, (TableRows{{"plain", "tab\tand \"quote\"", ""}, {"A", "a/b", "C:\\dir"}}));
        ASSERT_EQ(kept.escaped.size(), std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            EXPECT_EQ(kept.escaped[i], expected[i]) << "cell " << i << ", reading " << reading;
            if (kept.escaped[i]) {
                // Equal text could also be a copy, so the addresses are compared: the view must
                // lie inside `json`, for the empty form as well.
                EXPECT_GE(kept.escaped[i]->data(), json.data());
                EXPECT_LE(kept.escaped[i]->data() + kept.escaped[i]->size(), json.data() + json.size());
            }
        }
    }
    // A smaller table must shrink the list, here from six entries to one.
    ASSERT_TRUE(read_table_arguments(R"({"rows":[["one"]],"widths":[1]})", kept).ok());
    EXPECT_EQ(kept.escaped.size(), 1u);
}

TEST(TableArguments, ReadingOverTheLastTableGivesTheNewOneAlone) {
    // The order matters, as each text is read over what the one before left. Large tables come
    // before small ones, and the refused texts fail at different points: in the widths after good
    // rows, in a cell of the second row, and for want of rows. A good text follows each of them.
    const std::string texts[] = {
        R"({"rows":[["a","bb","ccc"],["d","e","f"],["g","h","i"]],"widths":[1,2,3]})",
        R"({"rows":[["long text that needs memory of its own"],["x"]],"widths":[4]})",
        R"({"rows":[["a","b","c","d"],["e"]],"widths":[1,2,3,4,5]})",
        R"({"rows":[["kept?","kept?"]],"widths":[1,"x"]})",
        R"({"rows":[["y","z"],["w"]],"widths":[9,8]})",
        R"({"rows":[["only"],[1]],"widths":[1]})",
        R"({"widths":[6],"rows":[[""]]})",
        R"({"rows":[],"widths":[]})",
        R"({"widths":[7]})",
        R"({"rows":[["last","one"]],"widths":[2,3]})",
    };
    TableArguments kept;
    for (const std::string& text : texts) {
        const auto fresh = read_table_arguments(text);
        const Status over = read_table_arguments(text, kept);
        ASSERT_EQ(over.ok(), fresh.ok()) << text;
        if (!fresh.ok()) {
            EXPECT_EQ(over.error().text, fresh.error().text) << text;
            // What a refused reading leaves in `kept` is not compared, but it stays there for the
            // next text, which must come out unaffected.
            continue;
        }
        EXPECT_EQ(kept.rows, fresh.value().rows) << text;
        EXPECT_EQ(kept.widths, fresh.value().widths) << text;
    }
}

}  // namespace
}  // namespace velvinor::telegram
