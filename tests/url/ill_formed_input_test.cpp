// Addresses from native code may hold bytes that are not UTF-8; a page's
// strings never do. They must parse as the page's string would.
#include <gtest/gtest.h>

#include <optional>

#include "url/url.hpp"

namespace velvinor::url {
namespace {

TEST(Url, IllFormedUtf8IsReplaced) {
    const std::optional<Url> url = Url::parse("https://a.example/\xFF?\xC3#\xE2\x82");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), "https://a.example/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
    // In a host it is a U+FFFD, which no domain may contain.
    EXPECT_FALSE(Url::parse("https://a\xFF.example/").has_value());
    EXPECT_FALSE(Url::parse("https://a%FF.example/").has_value());
}

}  // namespace
}  // namespace velvinor::url
