#include "app/main_window.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "build_settings/web_app.hpp"
#include "links/pending_task.hpp"
#include "links/task_links.hpp"
#include "test_shell.hpp"
#include "view/view_settings.hpp"

namespace velvinor {
namespace {

using testing::Call;
using testing::TestApp;
using testing::parse_url;

std::unique_ptr<TestApp> make_app() {
    auto app = std::make_unique<TestApp>(testing::test_context());
    app->state().manage(std::make_shared<PendingTask>());
    return app;
}

std::string task_href(std::string_view number) { return web_app_base_url().href() + "?task=" + std::string(number); }

TEST(SetupMainWindow, CreatesTheWindowAsConfigured) {
    auto app = make_app();
    app->test_settings().values[zoom_percent_key] = std::int64_t{130};
    ASSERT_TRUE(setup_main_window(*app).ok());
    EXPECT_EQ(app->recorder.calls(), (std::vector<Call>{{"task_links.subscribe", ""},
                                                        {"task_links.current_links", ""},
                                                        {"app.create_window", web_app_base_url().href()},
                                                        {"webview.set_zoom", "1.3"}}));
    auto window = app->test_window();
    ASSERT_TRUE(window);
    const shell::WindowSettings& settings = window->settings();
    EXPECT_EQ(settings.label, "main");
    EXPECT_EQ(settings.title, "Velvinor");
    EXPECT_TRUE(settings.transparent_overlay_title_bar);
    EXPECT_TRUE(settings.hidden_title);
    EXPECT_EQ(settings.inner_size.width, 1200);
    EXPECT_EQ(settings.inner_size.height, 800);
    EXPECT_EQ(settings.min_inner_size.width, 375);
    EXPECT_EQ(settings.min_inner_size.height, 480);
    EXPECT_FALSE(settings.native_file_drop);
    EXPECT_EQ(settings.page_start_script,
              "window.__VELVINOR_DESKTOP__ = true; window.__VELVINOR_WINDOW_NAV__ = true; "
              "window.__VELVINOR_TELEGRAM_TABLE__ = true;");
    EXPECT_EQ(settings.page_start_script.size(), 117u);

    // The policies keep the window on the origin of its first page, once it
    // has shown.
    ASSERT_TRUE(settings.on_navigation && settings.on_new_window && settings.on_page_event);
    shell::PageEvent committed;
    committed.kind = shell::PageEvent::Kind::load_committed;
    committed.address = web_app_base_url();
    settings.on_page_event(committed);
    app->recorder.clear();
    url::Url same = web_app_base_url();
    same.append_query_pair("q", "1");
    auto clicked = [](url::Url target) { return shell::NavigationRequest{std::move(target), true, std::nullopt, std::nullopt}; };
    EXPECT_TRUE(settings.on_navigation(clicked(same)));
    EXPECT_FALSE(settings.on_navigation(clicked(parse_url("https://example.org/"))));
    settings.on_new_window(clicked(web_app_base_url()));
    EXPECT_EQ(app->recorder.calls(), (std::vector<Call>{{"opener.open", "https://example.org/"},
                                                        {"opener.open", web_app_base_url().href()}}));

    // One pace for both policies: without the user the second opening within
    // the second is dropped, whichever policy it comes through.
    app->recorder.clear();
    auto unprompted = [](url::Url target) { return shell::NavigationRequest{std::move(target), false, std::nullopt, std::nullopt}; };
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(settings.on_navigation(unprompted(parse_url("https://example.org/a"))));
    settings.on_new_window(unprompted(parse_url("https://example.org/b")));
    EXPECT_FALSE(settings.on_navigation(unprompted(parse_url("https://example.org/c"))));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->recorder.calls(), (std::vector<Call>{{"opener.open", "https://example.org/a"}}));
    EXPECT_NE(said.find("Velvinor did not open a link: "), std::string::npos) << said;
}

// A first load that the server sends elsewhere (a login host, a captive
// portal) is nobody's click: it opens nothing and shows the error view with
// the other host, and the schedule tries the app again.
TEST(SetupMainWindow, AFirstLoadSentToAnotherOriginStopsWithTheErrorView) {
    using Kind = shell::PageEvent::Kind;
    auto app = make_app();
    ASSERT_TRUE(setup_main_window(*app).ok());
    const shell::WindowSettings& settings = app->test_window()->settings();
    auto event = [](Kind kind, int at) {
        shell::PageEvent e;
        e.kind = kind;
        e.now = shell::RecoveryTime{at};
        return e;
    };
    app->recorder.clear();
    settings.on_page_event(event(Kind::load_started, 0));
    ::testing::internal::CaptureStderr();
    for (bool user : {false, true}) {
        EXPECT_FALSE(settings.on_navigation({parse_url("https://login.example.org/sso?next=1"), user, std::nullopt, std::nullopt}));
    }
    EXPECT_TRUE(settings.on_navigation({web_app_base_url(), false, std::nullopt, std::nullopt}));
    EXPECT_FALSE(settings.on_navigation({parse_url("https://login.example.org/sso"), false, std::nullopt, std::nullopt}));
    const shell::PageRecoveryOutput out = settings.on_page_event(event(Kind::load_abandoned, 100));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app->recorder.calls_of("opener.open").empty());
    ASSERT_TRUE(out.error_view.has_value());
    EXPECT_EQ(out.error_view->reason, "Сервер отправил окно на другой сайт: login.example.org.");
    EXPECT_EQ(out.wake_at, shell::RecoveryTime{2100});
    EXPECT_FALSE(out.page_takes_scripts);
    EXPECT_EQ(said,
              "Could not load Velvinor: the server sent the window to another origin, login.example.org at " +
                  web_app_base_url().href() + "; trying again in 2 s\n");

    // The engine's end of the same load afterwards changes nothing more.
    EXPECT_EQ(settings.on_page_event(event(Kind::load_finished, 101)).wake_at, shell::RecoveryTime{2100});
    // The retry is the app's address; once the app shows, links leave as usual.
    const shell::PageRecoveryOutput retry = settings.on_page_event(event(Kind::timer, 2100));
    ASSERT_TRUE(retry.load.has_value());
    EXPECT_EQ(retry.load->href(), web_app_base_url().href());
    shell::PageEvent committed = event(Kind::load_committed, 2200);
    committed.address = web_app_base_url();
    settings.on_page_event(committed);
    EXPECT_FALSE(settings.on_navigation({parse_url("https://login.example.org/"), true, std::nullopt, std::nullopt}));
    EXPECT_EQ(app->recorder.calls_of("opener.open"),
              (std::vector<Call>{{"opener.open", "https://login.example.org/"}}));
}

TEST(SetupMainWindow, ChoosesTheStartAddress) {
    struct Case {
        std::optional<std::vector<const char*>> links;
        const char* pending;  // task number stored before setup
        std::string start;
    };
    const Case cases[] = {
        {std::nullopt, nullptr, web_app_base_url().href()},
        {std::vector<const char*>{}, nullptr, web_app_base_url().href()},
        {std::vector<const char*>{"velvinor://task/42"}, nullptr, task_href("42")},
        {std::vector<const char*>{"VELVINOR://task/43"}, nullptr, task_href("43")},
        {std::vector<const char*>{"velvinor://open", "velvinor://task/7"}, nullptr, task_href("7")},
        {std::vector<const char*>{"velvinor://task/1", "velvinor://task/2"}, nullptr, task_href("1")},
        {std::vector<const char*>{"https://example.org/", "velvinor://TASK/3"}, nullptr, web_app_base_url().href()},
        {std::vector<const char*>{"velvinor://task/1"}, "99", task_href("99")},
    };
    for (const Case& c : cases) {
        auto app = make_app();
        if (c.links) {
            std::vector<url::Url> links;
            for (const char* link : *c.links) links.push_back(parse_url(link));
            app->test_task_links().start_links = links;
        }
        if (c.pending) app->state().get<PendingTask>()->lock().store(*task_address_from_link(std::string("velvinor://task/") + c.pending));
        ASSERT_TRUE(setup_main_window(*app).ok());
        EXPECT_EQ(app->recorder.calls_of("app.create_window"), (std::vector<Call>{{"app.create_window", c.start}}));
        // A task that was the first page is not opened a second time.
        EXPECT_TRUE(app->recorder.calls_of("webview.evaluate_script").empty());
        EXPECT_FALSE(app->state().get<PendingTask>()->take().has_value());
    }
}

TEST(SetupMainWindow, Failures) {
    {
        auto app = make_app();
        app->recorder.refuse("task_links.current_links", "no links");
        auto result = setup_main_window(*app);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().text, "no links");
        EXPECT_TRUE(app->recorder.calls_of("app.create_window").empty());
    }
    {
        auto app = make_app();
        app->recorder.refuse("app.create_window", "no display");
        auto result = setup_main_window(*app);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().text, "no display");
    }
    {
        auto app = make_app();
        app->recorder.refuse("webview.set_zoom", "zoom refused");
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(setup_main_window(*app).ok());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not restore Velvinor zoom: zoom refused\n");
        EXPECT_TRUE(app->find_window("main"));
    }
}

// The window's first page commits and loads, as the engine reports it to
// the window's recovery: from then on the page takes scripts.
void show_first_page(TestApp& app) {
    auto window = app.test_window();
    ASSERT_TRUE(window);
    for (auto kind : {shell::PageEvent::Kind::load_started, shell::PageEvent::Kind::load_committed,
                      shell::PageEvent::Kind::load_finished}) {
        shell::PageEvent event;
        event.kind = kind;
        if (kind == shell::PageEvent::Kind::load_committed) event.address = window->settings().start_url;
        (void)window->page_event(event);
    }
}

TEST(SetupMainWindow, LinksDeliveredAfterSetupReachTheWindow) {
    auto app = make_app();
    ASSERT_TRUE(setup_main_window(*app).ok());
    show_first_page(*app);
    app->recorder.clear();
    ASSERT_TRUE(app->test_task_links().deliver(R"(["velvinor://task/9"])"));
    auto scripts = app->recorder.calls_of("webview.evaluate_script");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].arg, open_task_script("9", web_app_origin_text(), task_href("9")));
}

// The window's first page is still loading when the task arrives, so no
// script could reach it: the window goes to the task address instead.
TEST(SetupMainWindow, TaskHandedOverDuringWindowCreationIsRouted) {
    auto app = make_app();
    app->during_window_creation = [&] { route_task(*app, task_address_from_link("velvinor://task/5")); };
    ASSERT_TRUE(setup_main_window(*app).ok());
    auto calls = app->recorder.calls();
    EXPECT_TRUE(app->recorder.calls_of("webview.evaluate_script").empty());
    EXPECT_EQ(app->recorder.calls_of("webview.navigate"), (std::vector<Call>{{"webview.navigate", task_href("5")}}));
    // Zoom first, then the task.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[3].op, "webview.set_zoom");
    EXPECT_EQ(calls.back().op, "webview.navigate");
}

// Hand-overs race the setup step; each task must reach the page exactly once,
// as its first page, through the step after window creation, or directly
// (while the first page loads, by going to the task address).
TEST(SetupMainWindow, HandOversRacingTheSetupAreNeitherLostNorDoubled) {
    for (int round = 0; round < 200; ++round) {
        auto app = make_app();
        std::atomic<bool> go{false};
        std::thread hand_over([&] {
            while (!go.load()) std::this_thread::yield();
            route_task(*app, task_address_from_link("velvinor://task/" + std::to_string(round + 1)));
        });
        go.store(true);
        ASSERT_TRUE(setup_main_window(*app).ok());
        hand_over.join();
        // What the hand-over sent to the main thread runs when the loop turns.
        app->run_main_thread_jobs();

        std::string task = task_href(std::to_string(round + 1));
        std::string script = open_task_script(std::to_string(round + 1), web_app_origin_text(), task);
        int seen = 0;
        for (const Call& call : app->recorder.calls()) {
            if ((call.op == "app.create_window" && call.arg == task) ||
                (call.op == "webview.evaluate_script" && call.arg == script) ||
                (call.op == "webview.navigate" && call.arg == task)) {
                ++seen;
            }
        }
        ASSERT_EQ(seen, 1) << "round " << round;
        ASSERT_FALSE(app->state().get<PendingTask>()->take().has_value());
    }
}

}  // namespace
}  // namespace velvinor
