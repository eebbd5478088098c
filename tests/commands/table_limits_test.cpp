#include "commands/telegram/table_limits.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace velvinor::telegram {
namespace {

TableArguments table(std::size_t rows, std::size_t columns, const std::string& text = "x") {
    return {TableRows(rows, std::vector<std::string>(columns, text)),
            TableWidths(columns, 100)};
}

std::string cyrillic_letters(std::size_t count) {
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) text += "я";
    return text;
}

TEST(TableLimits, CountsAndLengthsDecide) {
    struct Case {
        const char* name;
        std::function<TableArguments()> make;
        bool passes;
    };
    const Case cases[] = {
        {"one cell", [] { return table(1, 1); }, true},
        {"500 rows of 20 cells", [] { return table(500, 20); }, true},
        {"500 rows of 21 cells", [] { return table(500, 21); }, false},
        {"501 rows of 1 cell", [] { return table(501, 1); }, false},
        {"1 row of 64 cells", [] { return table(1, 64); }, true},
        {"1 row of 65 cells", [] { return table(1, 65); }, false},
        {"156 rows of 64 cells", [] { return table(156, 64); }, true},
        {"157 rows of 64 cells", [] { return table(157, 64); }, false},
        {"no rows", [] { return table(0, 3); }, false},
        {"no widths", [] { return TableArguments{{{}}, {}}; }, false},
        {"nothing at all", [] { return TableArguments{}; }, false},
        {"a width 0 at the end",
         [] {
             auto t = table(2, 3);
             t.widths.back() = 0;
             return t;
         },
         false},
        {"the largest width",
         [] {
             auto t = table(2, 3);
             t.widths[1] = 4294967295u;
             return t;
         },
         true},
        {"a row one cell short",
         [] {
             auto t = table(3, 3);
             t.rows[1].pop_back();
             return t;
         },
         false},
        {"a row one cell long",
         [] {
             auto t = table(3, 3);
             t.rows[2].push_back("x");
             return t;
         },
         false},
        {"2000000 bytes of text", [] { return table(100, 10, std::string(2000, 'x')); }, true},
        {"2000001 bytes of text",
         [] {
             auto t = table(100, 10, std::string(2000, 'x'));
             t.rows.back().back() += 'x';
             return t;
         },
         false},
        {"1000000 two-byte letters",
         [] { return TableArguments{{{cyrillic_letters(1000000)}}, {1}}; }, true},
        {"1000000 two-byte letters and one more byte",
         [] { return TableArguments{{{cyrillic_letters(1000000), "x"}}, {1, 1}}; }, false},
        {"empty cells", [] { return table(500, 20, ""); }, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_table_limits(c.make()), c.passes) << c.name;
    }
}

}  // namespace
}  // namespace velvinor::telegram
