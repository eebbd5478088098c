#include "commands/access_table.hpp"

#include <gtest/gtest.h>

#include "test_shell.hpp"

namespace velvinor {
namespace {

TEST(AccessTable, AdmitsOnlyTheAppOriginInMain) {
    auto table = build_access_table("https://app.velvinor.example");
    ASSERT_TRUE(table.ok());
    struct Case {
        const char* address;
        const char* window;
        const char* command;
        bool allowed;
    };
    const Case cases[] = {
        {"https://app.velvinor.example/", "main", copy_telegram_table_command, true},
        {"https://app.velvinor.example/tasks/7?x=1#c", "main", copy_telegram_table_command, true},
        {"https://app.velvinor.example:443/a", "main", copy_telegram_table_command, true},
        {"https://app.velvinor.example/", "main", start_dragging_command, true},
        {"https://app.velvinor.example/", "main", toggle_maximize_command, true},
        {"http://app.velvinor.example/", "main", copy_telegram_table_command, false},
        {"https://eu.app.velvinor.example/", "main", copy_telegram_table_command, false},
        {"https://app.velvinor.example:8443/", "main", copy_telegram_table_command, false},
        {"https://example.org/", "main", copy_telegram_table_command, false},
        {"https://example.org/", "main", start_dragging_command, false},
        {"https://app.velvinor.example/", "settings", copy_telegram_table_command, false},
        {"https://app.velvinor.example/", "Main", copy_telegram_table_command, false},
        {"https://app.velvinor.example/", "main2", copy_telegram_table_command, false},
        {"https://app.velvinor.example/", "main", "copy_telegram_tables", false},
        {"https://app.velvinor.example/", "main", "event_listen", false},
        {"https://app.velvinor.example/", "main", "window_inner_size", false},
        {"https://app.velvinor.example/", "main", "task_links_get_current", false},
        {"data:text/html,x", "main", copy_telegram_table_command, false},
    };
    for (const Case& c : cases) {
        Caller caller{testing::parse_url(c.address), c.window, c.window};
        EXPECT_EQ(is_command_allowed(table.value(), c.command, caller), c.allowed)
            << c.address << " in " << c.window << " calling " << c.command;
    }
}

TEST(AccessTable, LocalContentAndDeniedGrants) {
    auto table = build_access_table("https://app.velvinor.example");
    ASSERT_TRUE(table.ok());
    Caller local{std::nullopt, "main", "main"};
    EXPECT_FALSE(is_command_allowed(table.value(), copy_telegram_table_command, local));

    AccessTable denied = table.value();
    denied.denied[copy_telegram_table_command].push_back(denied.allowed[copy_telegram_table_command].front());
    Caller page{testing::parse_url("https://app.velvinor.example/"), "main", "main"};
    EXPECT_TRUE(is_command_allowed(table.value(), copy_telegram_table_command, page));
    EXPECT_FALSE(is_command_allowed(denied, copy_telegram_table_command, page));
}

TEST(AccessTable, RemotePatternsAndGlobs) {
    auto pattern = parse_remote_pattern("https://app.velvinor.example");
    ASSERT_TRUE(pattern.ok());
    EXPECT_EQ(pattern.value().origin.serialize(), "https://app.velvinor.example");
    EXPECT_EQ(pattern.value().path, "*");
    EXPECT_EQ(pattern.value().query, "*");
    EXPECT_EQ(pattern.value().fragment, "*");
    EXPECT_FALSE(parse_remote_pattern("not an address").ok());
    EXPECT_FALSE(parse_remote_pattern("data:text/plain,x").ok());

    const std::tuple<const char*, const char*, bool> globs[] = {
        {"main", "main", true}, {"main", "mai", false},  {"main", "mainx", false}, {"m*", "main", true},
        {"*n", "main", true},   {"m?in", "main", true},  {"*", "", true},          {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
    };
    for (const auto& [glob, text, matches] : globs) EXPECT_EQ(glob_match(glob, text), matches) << glob << " " << text;
}

}  // namespace
}  // namespace velvinor
