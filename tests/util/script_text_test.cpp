#include "util/script_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velvinor::util {
namespace {

TEST(ScriptText, NothingInsertedCanEndTheLiteral) {
    struct Case {
        std::string text;
        std::string body;
    };
    const Case cases[] = {
        {"https://app.velvinor.com/?task=42", "https://app.velvinor.com/?task=42"},
        {"it's", "it\\'s"},
        {"back\\slash", "back\\\\slash"},
        {"\"double\"", "\"double\""},
        {"line\nbreak\r\t", "line\\x0abreak\\x0d\\x09"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        // U+2028 and U+2029 end a line inside a literal; U+2027 does not.
        {"a\xe2\x80\xa8" "b\xe2\x80\xa9" "c\xe2\x80\xa7", "a\\u2028b\\u2029c\xe2\x80\xa7"},
        {"\xd0\x92\xd0\xb8\xd0\xb4", "\xd0\x92\xd0\xb8\xd0\xb4"},
        // A cut-off sequence at the end is left as it is.
        {"end\xe2\x80", "end\xe2\x80"},
    };
    for (const Case& c : cases) {
        std::string out = "'";
        append_js_string_body(out, c.text);
        EXPECT_EQ(out, "'" + c.body) << ::testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace velvinor::util
