#include "commands/telegram/copy_command.hpp"

#include <gtest/gtest.h>

#include "build_settings/web_app.hpp"
#include "test_shell.hpp"

namespace velvinor {
namespace {

using testing::TestApp;
using testing::TestPasteboard;

constexpr char small_table[] = R"({"rows": [["a", "b"], ["c", "d"]], "widths": [100, 200]})";

const TestPasteboard::Content earlier{{shell::PasteboardType::utf8_plain_text, "earlier"}};

struct Fixture {
    std::unique_ptr<TestApp> app = std::make_unique<TestApp>(testing::test_context());
    testing::TestWebview webview{app->recorder, "main", web_app_base_url()};

    Fixture() { app->test_pasteboard().content = earlier; }

    shell::CommandReply call(std::string_view arguments, shell::Webview* caller = nullptr) {
        return copy_telegram_table(*app, {"copy_telegram_table", arguments, caller ? *caller : webview});
    }
};

url::Url on_app_origin(std::string_view path) {
    auto address = url::Url::parse(path, web_app_base_url());
    EXPECT_TRUE(address.has_value());
    return *address;
}

TEST(CopyTelegramTable, PutsBothRenderingsOnThePasteboard) {
    Fixture f;
    f.webview.set_address(on_app_origin("/tasks/7?view=table#top"));
    shell::CommandReply reply = f.call(small_table);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, "null");
    const auto& content = f.app->test_pasteboard().content;
    ASSERT_EQ(content.size(), 2u);
    EXPECT_EQ(content[0].first, shell::PasteboardType::telegram_table);
    EXPECT_TRUE(content[0].second.starts_with(R"({"blocks":[{"type":"table","value":{"bordered":true,"columns":[{"width":100},{"width":200}])"))
        << content[0].second;
    EXPECT_EQ(content[1], (std::pair{shell::PasteboardType::utf8_plain_text, std::string("a\tb\nc\td")}));
}

TEST(CopyTelegramTable, ChecksInOrderAndLeavesThePasteboardAsItWas) {
    const std::string too_wide = R"({"rows": [["a", "b"]], "widths": [1, 2, 3]})";
    struct Case {
        const char* name;
        std::string arguments;
        std::string label;
        std::string address;  // relative to the base address, or absolute
        const char* refuse;
        std::string text;  // empty: the reader's own invalid-argument text
    };
    const Case cases[] = {
        {"cell as number", R"({"rows": [[1]], "widths": [1]})", "main", "/", nullptr, ""},
        {"widths missing", R"({"rows": [["a"]]})", "main", "/", nullptr, ""},
        {"label other than main, broken table", too_wide, "settings", "/", nullptr, only_in_velvinor_text},
        {"label differs in case", small_table, "Main", "/", nullptr, only_in_velvinor_text},
        {"address unknown", small_table, "main", "/", "webview.current_url", "the view shows no document"},
        {"plain http", small_table, "main", "http://127.0.0.1/", nullptr, only_in_velvinor_text},
        {"other origin", small_table, "main", "https://example.org/", nullptr, only_in_velvinor_text},
        {"opaque origin", small_table, "main", "about:blank", nullptr, only_in_velvinor_text},
        {"broken limits", too_wide, "main", "/", nullptr, bad_table_size_text},
        {"empty rows", R"({"rows": [], "widths": [1]})", "main", "/", nullptr, bad_table_size_text},
        {"width 0", R"({"rows": [["a"]], "widths": [0]})", "main", "/", nullptr, bad_table_size_text},
        {"randomness unavailable", small_table, "main", "/", "random.fill", cannot_prepare_text},
        {"item refuses the document", small_table, "main", "/", "item.set_data", cannot_prepare_text},
        {"item refuses the text", small_table, "main", "/", "item.set_string", cannot_prepare_text},
    };
    for (const Case& c : cases) {
        Fixture f;
        testing::TestWebview caller(f.app->recorder, c.label, on_app_origin(c.address));
        if (c.refuse) f.app->recorder.refuse(c.refuse, "the view shows no document");
        shell::CommandReply reply = f.call(c.arguments, &caller);
        EXPECT_FALSE(reply.ok) << c.name;
        if (c.text.empty()) {
            EXPECT_NE(reply.json.find("copy_telegram_table"), std::string::npos) << c.name << ": " << reply.json;
        } else {
            EXPECT_EQ(reply.json, c.text) << c.name;
        }
        EXPECT_EQ(f.app->test_pasteboard().content, earlier) << c.name;
        EXPECT_TRUE(f.app->recorder.calls_of("pasteboard.clear_and_write").empty()) << c.name;
    }
}

TEST(CopyTelegramTable, AnyPathQueryAndFragmentPass) {
    for (std::string path : {"/", "/a/b?c=d#e", "/?task=5"}) {
        Fixture f;
        f.webview.set_address(on_app_origin(path));
        EXPECT_TRUE(f.call(small_table).ok) << path;
    }
}

TEST(CopyTelegramTable, RefusedWriteLeavesThePasteboardCleared) {
    Fixture f;
    f.app->recorder.refuse("pasteboard.clear_and_write", "no clipboard");
    shell::CommandReply reply = f.call(small_table);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, clipboard_unavailable_text);
    EXPECT_TRUE(f.app->test_pasteboard().content.empty());
}

TEST(CopyTelegramTable, LaterCallWins) {
    Fixture f;
    ASSERT_TRUE(f.call(small_table).ok);
    ASSERT_TRUE(f.call(R"({"rows": [["x"]], "widths": [5]})").ok);
    EXPECT_EQ(f.app->test_pasteboard().content.back().second, "x");
}

}  // namespace
}  // namespace velvinor
