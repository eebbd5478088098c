#include "shell/page_call.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "commands/access_table.hpp"
#include "test_shell.hpp"

namespace velvinor::shell {
namespace {

using testing::Call;

constexpr char app_page[] = "https://app.velvinor.example/tasks?id=3#top";

AppContext context_for_app_origin() {
    AppContext context = testing::test_context();
    auto table = build_access_table("https://app.velvinor.example");
    EXPECT_TRUE(table.ok());
    context.access_table = std::move(table).value();
    return context;
}

shell::WindowSettings window_settings(std::string label) {
    return testing::window_settings(std::move(label), testing::parse_url(app_page));
}

// The handler a program registers, reduced to what it was given.
struct HandlerSeen {
    std::string name;
    std::string arguments;
    std::string webview_label;
};

struct Fixture {
    testing::TestApp app{context_for_app_origin()};
    CommandAccessCheck access = command_access(app.context());
    std::vector<HandlerSeen> seen;
    PageCommands commands{{copy_telegram_table_command, "list_windows"},
                          [this](shell::App&, const shell::CommandCall& call) {
                              seen.push_back({std::string(call.name), std::string(call.arguments_json),
                                              call.webview.label()});
                              return shell::CommandReply::resolve(R"({"done":true})");
                          }};
};

TEST(PageCallDispatch, AdmittedCallsReachTheirTarget) {
    struct Case {
        const char* command;
        const char* address;
        std::vector<Call> window_calls;
        bool reaches_handler;
        const char* reply;
    };
    const Case cases[] = {
        {copy_telegram_table_command, app_page, {}, true, R"({"done":true})"},
        {copy_telegram_table_command, "https://app.velvinor.example:443/", {}, true, R"({"done":true})"},
        {start_dragging_command, app_page, {{"window.start_dragging", ""}}, false, "null"},
        {toggle_maximize_command, app_page, {{"window.toggle_maximize", ""}}, false, "null"},
    };
    for (const Case& c : cases) {
        Fixture f;
        testing::TestWindow window(f.app.recorder, window_settings("main"));
        const PageCall call{c.command, R"({"rows":[["a"]],"widths":[1]})", c.address};
        shell::CommandReply reply = dispatch_page_call(call, f.app, window, f.access, f.commands);
        EXPECT_TRUE(reply.ok) << c.command << ": " << reply.json;
        EXPECT_EQ(reply.json, c.reply) << c.command;
        EXPECT_EQ(f.app.recorder.calls(), c.window_calls) << c.command;
        ASSERT_EQ(f.seen.size(), c.reaches_handler ? 1u : 0u) << c.command;
        if (c.reaches_handler) {
            EXPECT_EQ(f.seen[0].name, c.command);
            EXPECT_EQ(f.seen[0].arguments, call.arguments_json);
            EXPECT_EQ(f.seen[0].webview_label, "main");
        }
    }
}

TEST(PageCallDispatch, RefusedCallsReachNobody) {
    struct Case {
        const char* command;
        const char* address;
        const char* window_label;
        const char* text;
    };
    const Case cases[] = {
        // Another origin may not even move the window.
        {start_dragging_command, "https://example.org/", "main",
         "Command window_start_dragging is not allowed for this page"},
        {toggle_maximize_command, "https://app.velvinor.example.evil.org/", "main",
         "Command window_toggle_maximize is not allowed for this page"},
        {copy_telegram_table_command, "http://app.velvinor.example/", "main",
         "Command copy_telegram_table is not allowed for this page"},
        {copy_telegram_table_command, app_page, "settings",
         "Command copy_telegram_table is not allowed for this page"},
        // An address that does not parse names no page.
        {copy_telegram_table_command, "", "main", "Command copy_telegram_table is not allowed for this page"},
        {copy_telegram_table_command, "app.velvinor.example/", "main",
         "Command copy_telegram_table is not allowed for this page"},
        {copy_telegram_table_command, "about:blank", "main",
         "Command copy_telegram_table is not allowed for this page"},
        // A registered handler does not open a name the table does not hold.
        {"list_windows", app_page, "main", "Command list_windows is not allowed for this page"},
        {"window_close", app_page, "main", "Command window_close is not allowed for this page"},
    };
    for (const Case& c : cases) {
        Fixture f;
        testing::TestWindow window(f.app.recorder, window_settings(c.window_label));
        shell::CommandReply reply = dispatch_page_call({c.command, "{}", c.address}, f.app, window, f.access, f.commands);
        EXPECT_FALSE(reply.ok) << c.command << " from " << c.address;
        EXPECT_EQ(reply.json, c.text) << c.command << " from " << c.address;
        EXPECT_TRUE(f.app.recorder.calls().empty()) << c.command << " from " << c.address;
        EXPECT_TRUE(f.seen.empty()) << c.command << " from " << c.address;
    }
}

TEST(PageCallDispatch, FailuresOfTheTargetReachThePage) {
    Fixture f;
    testing::TestWindow window(f.app.recorder, window_settings("main"));
    f.app.recorder.refuse("window.start_dragging", "no button is held down");
    shell::CommandReply drag = dispatch_page_call({start_dragging_command, "{}", app_page}, f.app, window, f.access, f.commands);
    EXPECT_FALSE(drag.ok);
    EXPECT_EQ(drag.json, "no button is held down");

    // Admitted by the table, but the program registered no handler for it.
    PageCommands none;
    shell::CommandReply copy = dispatch_page_call({copy_telegram_table_command, "{}", app_page}, f.app, window, f.access, none);
    EXPECT_FALSE(copy.ok);
    EXPECT_EQ(copy.json, "Command copy_telegram_table is not available in this shell");
}

}  // namespace
}  // namespace velvinor::shell
