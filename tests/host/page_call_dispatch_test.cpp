#include "host/page_call.hpp"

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

// The page's text for a call as the web app's helper writes it.
std::string detail_of(std::string_view command, std::string_view arguments = "{}") {
    return R"({"id":"page:1","command":")" + std::string(command) + R"(","args":)" + std::string(arguments) + "}";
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
    PageCommandHandler handler = [this](shell::App&, const shell::CommandCall& call) {
        seen.push_back({std::string(call.name), std::string(call.arguments_json), call.webview.label()});
        return shell::CommandReply::resolve(R"({"done":true})");
    };
    PageCommands commands{{copy_telegram_table_command, handler}, {"list_windows", handler}};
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
        const std::string arguments = R"({"rows":[["a"]],"widths":[1]})";
        const std::string detail = detail_of(c.command, arguments);
        const PageAnswer answer = dispatch_page_call({detail, c.address}, f.app, window, f.access, f.commands);
        const CommandReply& reply = answer.reply;
        EXPECT_EQ(answer.id_json, R"("page:1")") << c.command;
        EXPECT_TRUE(reply.ok) << c.command << ": " << reply.json;
        EXPECT_EQ(reply.json, c.reply) << c.command;
        EXPECT_EQ(f.app.recorder.calls(), c.window_calls) << c.command;
        ASSERT_EQ(f.seen.size(), c.reaches_handler ? 1u : 0u) << c.command;
        if (c.reaches_handler) {
            EXPECT_EQ(f.seen[0].name, c.command);
            EXPECT_EQ(f.seen[0].arguments, arguments);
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
        const shell::CommandReply reply =
            dispatch_page_call({detail_of(c.command), c.address}, f.app, window, f.access, f.commands).reply;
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
    const std::string drag_detail = detail_of(start_dragging_command);
    const shell::CommandReply drag =
        dispatch_page_call({drag_detail, app_page}, f.app, window, f.access, f.commands).reply;
    EXPECT_FALSE(drag.ok);
    EXPECT_EQ(drag.json, "no button is held down");

    // Admitted by the table, but the program registered no handler for it.
    PageCommands none;
    const std::string copy_detail = detail_of(copy_telegram_table_command);
    const shell::CommandReply copy = dispatch_page_call({copy_detail, app_page}, f.app, window, f.access, none).reply;
    EXPECT_FALSE(copy.ok);
    EXPECT_EQ(copy.json, "Command copy_telegram_table is not available in this shell");
}

// The page's text, read natively: whom to answer, which command, and the
// arguments exactly as written, or no answer at all where the relay's
// JSON.parse used to drop the call.
TEST(PageCallDispatch, DetailIsReadAsThePageWroteIt) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string detail;
        const char* id_json;     // "" when nobody is answered
        std::string reply;       // the rejection text, when nobody but the shell answers
        const char* arguments;   // what the handler got, when it was reached
    };
    const std::string table = R"({"rows": [["a"]], "widths": [1.0, 2e0]})";
    const Case cases[] = {
        {"the helper's form", R"({"id":"p:7","command":"copy_telegram_table","args":)" + table + "}",
         R"("p:7")", "", R"({"rows": [["a"]], "widths": [1.0, 2e0]})"},
        {"members in any order, blanks around", " {\"args\" : [1] ,\n\"command\":\"copy_telegram_table\", \"id\": 12 } ",
         "12", "", "[1]"},
        {"a missing args is an empty object", R"({"id":1,"command":"copy_telegram_table"})", "1", "", "{}"},
        {"null args are passed on", R"({"id":1,"command":"copy_telegram_table","args":null})", "1", "", "null"},
        {"the last of a repeated member counts",
         R"({"id":1,"command":"list_windows","args":{"a":1},"id":"x","command":"copy_telegram_table","args":[2]})",
         R"("x")", "", "[2]"},
        {"an id with escapes stays as written", R"({"id":"a\u0041\"","command":"copy_telegram_table"})",
         R"("a\u0041\"")", "", "{}"},
        {"escaped member names count", R"({"\u0069d":3,"comm\u0061nd":"copy_telegram_table"})", "3", "", "{}"},
        {"a command that is not a string", R"({"id":2,"command":7,"args":{}})", "2",
         "The command name must be a string", nullptr},
        {"no command", R"({"id":2,"args":{}})", "2", "The command name must be a string", nullptr},
        {"an escaped command name is unescaped", R"({"id":2,"command":"copy_telegram\u005ftable"})", "2", "", "{}"},
        {"a NUL in the name names no command", R"({"id":2,"command":"copy_telegram_table\u0000x"})", "2",
         "Command copy_telegram_table\0x is not allowed for this page"s, nullptr},
        // Nobody to answer.
        {"not JSON", "{\"id\":1,", "", "", nullptr},
        {"an array", R"([{"id":1,"command":"copy_telegram_table"}])", "", "", nullptr},
        {"no id", R"({"command":"copy_telegram_table"})", "", "", nullptr},
        {"an id of another kind", R"({"id":true,"command":"copy_telegram_table"})", "", "", nullptr},
        {"a null id", R"({"id":null,"command":"copy_telegram_table"})", "", "", nullptr},
        {"text after the object", R"({"id":1,"command":"copy_telegram_table"} x)", "", "", nullptr},
        {"arguments that are not JSON", R"({"id":1,"command":"copy_telegram_table","args":{"rows":tru}})", "",
         "", nullptr},
        {"a number that is not JSON", R"({"id":1,"command":"copy_telegram_table","args":[01]})", "", "", nullptr},
        {"another member that is not JSON", R"({"id":1,"command":"copy_telegram_table","x":[1,]})", "", "",
         nullptr},
    };
    for (const Case& c : cases) {
        Fixture f;
        testing::TestWindow window(f.app.recorder, window_settings("main"));
        const PageAnswer answer = dispatch_page_call({c.detail, app_page}, f.app, window, f.access, f.commands);
        EXPECT_EQ(answer.id_json, c.id_json) << c.name;
        if (c.arguments != nullptr) {
            ASSERT_EQ(f.seen.size(), 1u) << c.name;
            EXPECT_EQ(f.seen[0].name, copy_telegram_table_command) << c.name;
            EXPECT_EQ(f.seen[0].arguments, c.arguments) << c.name;
            EXPECT_TRUE(answer.reply.ok) << c.name;
        } else {
            EXPECT_TRUE(f.seen.empty()) << c.name;
            if (*c.id_json != '\0') {
                EXPECT_FALSE(answer.reply.ok) << c.name;
                EXPECT_EQ(answer.reply.json, c.reply) << c.name;
            }
        }
    }
}

// A call from a document other than the view's is refused by name before
// anything else is looked at, even for a command the page may call.
TEST(PageCallDispatch, CallFromAnotherDocumentIsRefused) {
    Fixture f;
    testing::TestWindow window(f.app.recorder, window_settings("main"));
    const std::string detail = detail_of(copy_telegram_table_command, R"({"rows":[["a"]],"widths":[1]})");
    PageCall call{detail, app_page};
    call.from_views_document = false;
    const PageAnswer answer = dispatch_page_call(call, f.app, window, f.access, f.commands);
    EXPECT_EQ(answer.id_json, R"("page:1")");
    EXPECT_FALSE(answer.reply.ok);
    EXPECT_EQ(answer.reply.json, "Command copy_telegram_table is not allowed for this page");
    EXPECT_TRUE(f.seen.empty());
    EXPECT_TRUE(f.app.recorder.calls().empty());
}

}  // namespace
}  // namespace velvinor::shell
