#include "shell/json_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvinor::shell {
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
        // byte that starts no well-formed sequence becomes U+FFFD.
        {"bad\xff", "\"bad" + fffd + "\""},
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

TEST(JsonText, Utf8Validity) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {std::string("nul\0inside", 10), true},
        {"\xd0\x92\xd0\xb8\xd0\xb4", true},
        {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
        {"\xed\x9f\xbf", true},      // U+D7FF, just below the surrogates
        {"\x80", false},
        {"\xd0", false},
        {"\xc1\xbf", false},
        {"\xe0\x9f\xbf", false},  // overlong three bytes
        {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false},
        {"\xf5\x80\x80\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace velvinor::shell
