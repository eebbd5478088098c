#include "links/task_links.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "build_settings/web_app.hpp"
#include "links/pending_task.hpp"
#include "test_shell.hpp"

namespace velvinor {
namespace {

using testing::Call;
using testing::TestApp;

std::string task_href(std::string_view number) { return web_app_base_url().href() + "?task=" + std::string(number); }

std::unique_ptr<TestApp> make_app() {
    auto app = std::make_unique<TestApp>(testing::test_context());
    app->state().manage(std::make_shared<PendingTask>());
    return app;
}

void open_main_window(TestApp& app) {
    ASSERT_TRUE(app.create_window(testing::window_settings("main", web_app_base_url())).ok());
    app.recorder.clear();
}

TEST(TaskLinks, LinkTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"velvinor://task/42", "42"},
        {"velvinor://task/0042", "0042"},
        {"velvinor://task/0", "0"},
        {"velvinor://task/000", "000"},
        {"velvinor://task/1234567890123456789", "1234567890123456789"},
        {"velvinor://task/9007199254740993", "9007199254740993"},
        {"velvinor://task/12345678901234567890", nullptr},
        {"velvinor://task/", nullptr},
        {"velvinor://task/42/", nullptr},
        {"velvinor://task/4a2", nullptr},
        {"velvinor://task/-1", nullptr},
        {"velvinor://task/+1", nullptr},
        {"velvinor://task/ 1", nullptr},
        {"velvinor://task/42?x=1", nullptr},
        {"velvinor://task/42#x", nullptr},
        {"velvinor://TASK/42", nullptr},
        {"VELVINOR://task/42", nullptr},
        {"velvinor:/task/42", nullptr},
        {"xvelvinor://task/42", nullptr},
        {"", nullptr},
    };
    for (const auto& [link, number] : cases) {
        auto address = task_address_from_link(link);
        if (number) {
            ASSERT_TRUE(address.has_value()) << link;
            EXPECT_EQ(address->href(), task_href(number)) << link;
        } else {
            EXPECT_FALSE(address.has_value()) << link;
        }
    }
    for (const char* open : {"velvinor://open", "velvinor://open/"}) EXPECT_TRUE(is_open_link(open)) << open;
    for (const char* other : {"velvinor://open//", "velvinor://OPEN", "velvinor://open?x", "velvinor://opens", ""}) {
        EXPECT_FALSE(is_open_link(other)) << other;
    }
}

TEST(TaskLinks, OpenTaskScriptIsExact) {
    const std::string expected =
        "(() => {\n"
        "            const id = Number('42');\n"
        "            if (location.origin === 'https://app.velvinor.example' &&\n"
        "                Number.isSafeInteger(id) && id > 0 &&\n"
        "                typeof window.velvinorOpenTask === 'function') {\n"
        "                window.velvinorOpenTask(id);\n"
        "            } else if (location.href !== 'https://app.velvinor.example/?task=42' || "
        "!document.getElementById('splash')) {\n"
        "                location.assign('https://app.velvinor.example/?task=42');\n"
        "            }\n"
        "        })()";
    EXPECT_EQ(open_task_script("42", "https://app.velvinor.example", "https://app.velvinor.example/?task=42"),
              expected);
}

TEST(TaskLinks, InsertedTextNeverEndsTheLiteral) {
    std::string script = open_task_script("1');alert(1);('", "https://a\\b", "x\ny\u2028z");
    EXPECT_NE(script.find("Number('1\\');alert(1);(\\'');"), std::string::npos) << script;
    EXPECT_NE(script.find("=== 'https://a\\\\b' &&"), std::string::npos) << script;
    EXPECT_NE(script.find("!== 'x\\x0ay\\u2028z' ||"), std::string::npos) << script;
}

TEST(RouteTask, OpensTheTaskInTheWindowAfterBringingItForward) {
    auto app = make_app();
    open_main_window(*app);
    route_task(*app, task_address_from_link("velvinor://task/0042"));
    auto calls = app->recorder.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (Call{"window.show", ""}));
    EXPECT_EQ(calls[1], (Call{"window.unminimize", ""}));
    EXPECT_EQ(calls[2], (Call{"window.set_focus", ""}));
    EXPECT_EQ(calls[3], (Call{"webview.evaluate_script",
                              open_task_script("0042", web_app_origin_text(), task_href("0042"))}));
}

TEST(RouteTask, FailuresOfWindowChoresScriptAndNavigation) {
    auto app = make_app();
    open_main_window(*app);
    for (const char* op : {"window.show", "window.unminimize", "window.set_focus", "webview.evaluate_script"}) {
        app->recorder.refuse(op, "refused");
    }
    ::testing::internal::CaptureStderr();
    route_task(*app, task_address_from_link("velvinor://task/7"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(app->recorder.calls().size(), 5u);
    EXPECT_EQ(app->recorder.calls_of("webview.navigate"), (std::vector<Call>{{"webview.navigate", task_href("7")}}));

    app->recorder.refuse("webview.navigate", "the event loop has gone");
    ::testing::internal::CaptureStderr();
    route_task(*app, task_address_from_link("velvinor://task/7"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not open Velvinor task: the event loop has gone\n");
}

TEST(RouteTask, WithoutWindowTheLastTaskWaits) {
    auto app = make_app();
    route_task(*app, task_address_from_link("velvinor://task/1"));
    route_task(*app, task_address_from_link("velvinor://task/2"));
    route_task(*app, std::nullopt);  // an open request keeps what waits
    EXPECT_TRUE(app->recorder.calls().empty());
    auto waiting = app->state().get<PendingTask>()->take();
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->href(), task_href("2"));
    EXPECT_FALSE(app->state().get<PendingTask>()->take().has_value());
}

// From the second start's own thread, everything the window has to do goes
// to the main thread in one job, and none of it runs before the loop takes
// that job; the window calls themselves fail the test if they run off the
// main thread.
TEST(RouteTask, FromAnotherThreadTheWindowWorkIsOneTripToTheMainThread) {
    auto app = make_app();
    open_main_window(*app);
    std::thread hand_over([&] { handle_second_instance(*app, {"velvinor", "velvinor://task/9"}, "/"); });
    hand_over.join();
    EXPECT_EQ(app->recorder.calls(), (std::vector<Call>{{"main.queue", ""}}));

    EXPECT_EQ(app->run_main_thread_jobs(), 1u);
    auto calls = app->recorder.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[1], (Call{"window.show", ""}));
    EXPECT_EQ(calls[4], (Call{"webview.evaluate_script", open_task_script("9", web_app_origin_text(), task_href("9"))}));
}

// Once the loop has ended a hand-over neither waits nor touches the window:
// the job is dropped, and so is the task, as at the end of every run.
TEST(RouteTask, AfterTheLoopEndedTheHandOverReturnsAndTheTaskIsDropped) {
    auto app = make_app();
    open_main_window(*app);
    app->end_main_loop();
    std::thread hand_over([&] { route_task(*app, task_address_from_link("velvinor://task/3")); });
    hand_over.join();
    EXPECT_EQ(app->recorder.calls(), (std::vector<Call>{{"main.drop", ""}}));
    EXPECT_FALSE(app->state().get<PendingTask>()->take().has_value());
}

// The window went away between the hand-over's look and the main thread's
// turn: there is nothing to bring forward, and nothing waits for a window
// that will not come back.
TEST(RouteTask, WindowGoneBeforeTheJobRunsIsLeftAlone) {
    auto app = make_app();
    open_main_window(*app);
    std::thread hand_over([&] { route_task(*app, task_address_from_link("velvinor://task/4")); });
    hand_over.join();
    app->close_window("main");
    EXPECT_EQ(app->run_main_thread_jobs(), 1u);
    EXPECT_EQ(app->recorder.calls(), (std::vector<Call>{{"main.queue", ""}}));
}

TEST(TaskLinkEvent, PayloadHandling) {
    struct Case {
        const char* payload;
        const char* opened;  // task number given to the page, "" for only bringing the window forward
    };
    const Case cases[] = {
        {R"(["velvinor://task/9"])", "9"},
        {R"(["velvinor://open", "velvinor://task/9"])", "9"},
        {R"(["velvinor://task/1", "velvinor://task/2"])", "1"},
        {R"(["VELVINOR://task/5"])", "5"},  // the parsed form has a lower-case scheme
        {R"(["velvinor://TASK/5"])", nullptr},
        {R"(["velvinor://open/"])", ""},
        {R"(["https://example.org/", "velvinor://open"])", ""},
        {R"(["https://example.org/"])", nullptr},
        {R"([])", nullptr},
        {R"(not json)", nullptr},
        {R"({"links": ["velvinor://task/9"]})", nullptr},
        {R"("velvinor://task/9")", nullptr},
        {R"([42, "velvinor://task/9"])", nullptr},
        {R"(["velvinor://task/9", null])", nullptr},
        {R"(["not an address", "velvinor://task/9"])", nullptr},
    };
    for (const Case& c : cases) {
        auto app = make_app();
        open_main_window(*app);
        handle_task_link_event(*app, c.payload);
        auto scripts = app->recorder.calls_of("webview.evaluate_script");
        auto shown = app->recorder.calls_of("window.show");
        if (!c.opened) {
            EXPECT_TRUE(app->recorder.calls().empty()) << c.payload;
        } else if (std::string_view(c.opened).empty()) {
            EXPECT_EQ(shown.size(), 1u) << c.payload;
            EXPECT_TRUE(scripts.empty()) << c.payload;
        } else {
            ASSERT_EQ(scripts.size(), 1u) << c.payload;
            EXPECT_EQ(scripts[0].arg, open_task_script(c.opened, web_app_origin_text(), task_href(c.opened)))
                << c.payload;
        }
    }
}

TEST(SecondInstance, TakesTheFirstRawTaskLinkAfterTheProgramPath) {
    struct Case {
        std::vector<std::string> arguments;
        const char* opened;  // nullptr: only brought forward
    };
    const Case cases[] = {
        {{"/usr/bin/velvinor", "velvinor://task/42"}, "42"},
        {{"/usr/bin/velvinor", "--flag", "velvinor://task/3", "velvinor://task/4"}, "3"},
        {{"velvinor://task/8"}, nullptr},  // the program path is never a link
        {{"/usr/bin/velvinor", "VELVINOR://task/5"}, nullptr},
        {{"/usr/bin/velvinor", "velvinor://open"}, nullptr},
        {{"/usr/bin/velvinor"}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        auto app = make_app();
        open_main_window(*app);
        handle_second_instance(*app, c.arguments, "/home/user");
        EXPECT_EQ(app->recorder.calls_of("window.show").size(), 1u);
        auto scripts = app->recorder.calls_of("webview.evaluate_script");
        if (c.opened) {
            ASSERT_EQ(scripts.size(), 1u);
            EXPECT_EQ(scripts[0].arg, open_task_script(c.opened, web_app_origin_text(), task_href(c.opened)));
        } else {
            EXPECT_TRUE(scripts.empty());
        }
    }
}

}  // namespace
}  // namespace velvinor
