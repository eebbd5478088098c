#include "host/dialog_mark.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace velvinor::shell {
namespace {

TEST(DialogMark, OnlyTheWindowsSecretNamesAFrame) {
    constexpr std::string_view secret = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string_view text;
        std::string_view secret;
        std::optional<std::string_view> origin;
        std::string_view message;
    };
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdefhttps://a.example\nПривет", secret, "https://a.example", "Привет"},
        // The page's own line feeds stay in its message.
        {"0123456789abcdef0123456789abcdefhttps://a.example\n\nx\ny", secret, "https://a.example", "\nx\ny"},
        {"0123456789abcdef0123456789abcdefnull\n", secret, "null", ""},
        // No mark, another secret, a cut mark: who asked is unknown and the
        // text is shown as it came.
        {"Привет", secret, std::nullopt, "Привет"},
        {"ffffffffffffffff0123456789abcdefhttps://a.example\nx", secret, std::nullopt,
         "ffffffffffffffff0123456789abcdefhttps://a.example\nx"},
        {"0123456789abcdef0123456789abcdefhttps://a.example", secret, std::nullopt,
         "0123456789abcdef0123456789abcdefhttps://a.example"},
        // A secret too short to be one marks nothing.
        {"https://a.example\nx", "", std::nullopt, "https://a.example\nx"},
    };
    for (const Case& c : cases) {
        const MarkedMessage read = read_marked_message(c.text, c.secret);
        EXPECT_EQ(read.frame_origin, c.origin) << c.text;
        EXPECT_EQ(read.message, c.message) << c.text;
    }
}

}  // namespace
}  // namespace velvinor::shell
