#include "util/json_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvinor::util {
namespace {

const std::string fffd = "\xef\xbf\xbd";

TEST(JsonText, StringsAreEscapedAsJsonWants) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"velvinor://task/42", R"("velvinor://task/42")"},
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"line\nfeed\ttab\r\b\f", R"("line\nfeed\ttab\r\b\f")"},
        {std::string("nul\0and\x01\x1f\x7f", 10), "\"nul\\u0000and\\u0001\\u001f\x7f\""},
        // UTF-8 passes through; JSON needs no escape for it.
        {"q=\xd0\x96 \xe2\x82\xac \xf0\x9f\x98\x80", "\"q=\xd0\x96 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // Ill-formed UTF-8 would make the whole text invalid JSON: each
        // maximal ill-formed subpart becomes one U+FFFD, as a page reads it.
        {"bad\xff", "\"bad" + fffd + "\""},
        {"cut \xe2\x82 short", "\"cut " + fffd + " short\""},
        {"cut\xd0", "\"cut" + fffd + "\""},
        {"overlong \xc0\xaf", "\"overlong " + fffd + fffd + "\""},
        {"surrogate \xed\xa0\x80", "\"surrogate " + fffd + fffd + fffd + "\""},
        {"beyond \xf4\x90\x80\x80", "\"beyond " + fffd + fffd + fffd + fffd + "\""},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        append_json_string(out, c.text);
        EXPECT_EQ(out, "x" + c.expected) << c.expected;
    }
}

TEST(JsonText, ArraysHoldOneStringPerText) {
    EXPECT_EQ(json_string_array({}), "[]");
    EXPECT_EQ(json_string_array({"velvinor://task/42", "velvinor://open"}),
              R"(["velvinor://task/42","velvinor://open"])");
    EXPECT_EQ(json_string_array({"a\"", "\xff"}), "[\"a\\\"\",\"" + fffd + "\"]");
}

}  // namespace
}  // namespace velvinor::util
