// Query pairs: what the navigation and task-link code reads out of an address
// and writes into one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "url/url.hpp"

namespace velvinor::url {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormUrlencoded, DecodesPlusPercentAndBadBytes) {
    struct Case {
        const char* input;
        Pairs expected;
    };
    const Case cases[] = {
        {"a+b=c%20d", {{"a b", "c d"}}},
        // "%2B" is a literal plus: '+' becomes a space before %XX is decoded.
        {"q=1%2B1+%3D+2", {{"q", "1+1 = 2"}}},
        {"&&x&=y&==", {{"x", ""}, {"", "y"}, {"", "="}}},
        {"%zz=%4", {{"%zz", "%4"}}},
        {"n=%C3%A9%F0", {{"n", "\xC3\xA9\xEF\xBF\xBD"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_form_urlencoded(c.input), c.expected) << c.input;
}

TEST(FormUrlencoded, SerialisesWithTheFormSet) {
    EXPECT_EQ(serialize_form_urlencoded({{"a b", "*-._"}, {"!'()~", "&=+%\xC3\xA9"}}),
              "a+b=*-._&%21%27%28%29%7E=%26%3D%2B%25%C3%A9");
    EXPECT_EQ(serialize_form_urlencoded({}), "");
}

TEST(FormUrlencoded, AppendToAddress) {
    struct Case {
        const char* address;
        const char* name;
        const char* value;
        const char* href;
    };
    const Case cases[] = {
        {"https://a.example/p", "chat id", "@x&y", "https://a.example/p?chat+id=%40x%26y"},
        // The existing pairs are decoded and written out again.
        {"https://a.example/p?x=1%202&y#frag", "k", "\xE2\x80\xA0", "https://a.example/p?x=1+2&y=&k=%E2%80%A0#frag"},
        {"https://a.example/p?", "k", "", "https://a.example/p?k="},
        {"mailto:someone@example.com", "subject", "hi there", "mailto:someone@example.com?subject=hi+there"},
    };
    for (const Case& c : cases) {
        std::optional<Url> url = Url::parse(c.address);
        ASSERT_TRUE(url.has_value()) << c.address;
        url->append_query_pair(c.name, c.value);
        EXPECT_EQ(url->href(), c.href);
    }
}

TEST(FormUrlencoded, PairsOfAddress) {
    struct Case {
        const char* address;
        Pairs expected;
    };
    const Case cases[] = {
        {"https://a.example/", {}},
        {"https://a.example/?", {}},
        {"https://a.example/?a=1&b=%C3%A9+x&a=2#c=3", {{"a", "1"}, {"b", "\xC3\xA9 x"}, {"a", "2"}}},
        {"tg://resolve?domain=velvinor&start=a%26b", {{"domain", "velvinor"}, {"start", "a&b"}}},
    };
    for (const Case& c : cases) {
        const std::optional<Url> url = Url::parse(c.address);
        ASSERT_TRUE(url.has_value()) << c.address;
        EXPECT_EQ(url->query_pairs(), c.expected) << c.address;
    }
}

}  // namespace
}  // namespace velvinor::url
