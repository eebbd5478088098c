#include "app/window_keys.hpp"

#include <gtest/gtest.h>

#include "app/main_window.hpp"
#include "build_settings/web_app.hpp"
#include "links/pending_task.hpp"
#include "test_shell.hpp"
#include "view/view_settings.hpp"

namespace velvinor {
namespace {

using testing::Call;
using testing::parse_url;

TEST(HistoryKeys, StepOnlyToAPageOfTheAppsOrigin) {
    const url::Origin app = parse_url("https://app.example.com/").origin();
    struct Case {
        std::optional<std::string> neighbour;
        bool steps;
        const char* why;
    };
    const Case cases[] = {
        {"https://app.example.com/tasks?id=3#x", true, "a page of the app"},
        {"https://app.example.com:443/", true, "the default port written out"},
        {"https://APP.example.com/", true, "the host in capitals"},
        {std::nullopt, false, "no entry that way"},
        {"https://example.com/", false, "another host"},
        {"https://evil.app.example.com/", false, "a subdomain"},
        {"http://app.example.com/", false, "the same host over plain http"},
        {"https://app.example.com:8443/", false, "another port"},
        {"about:blank", false, "a page of no origin"},
        {"data:text/html,hi", false, "a data address"},
        {"blob:https://app.example.com/5f1c", true, "a blob of the app"},
        {"blob:https://example.com/5f1c", false, "a blob of another origin"},
    };
    for (const Case& c : cases) {
        std::optional<url::Url> neighbour;
        if (c.neighbour) neighbour = parse_url(*c.neighbour);
        EXPECT_EQ(may_step_history(app, neighbour), c.steps) << c.why;
    }
    // An opaque origin is never the app's, not even its own copy.
    const url::Origin opaque = parse_url("data:text/html,x").origin();
    EXPECT_FALSE(may_step_history(opaque, parse_url("data:text/html,x")));
}

std::unique_ptr<testing::TestApp> app_with_window(std::int64_t zoom) {
    auto app = std::make_unique<testing::TestApp>(testing::test_context());
    app->state().manage(std::make_shared<PendingTask>());
    app->test_settings().values[zoom_percent_key] = zoom;
    EXPECT_TRUE(setup_main_window(*app).ok());
    app->recorder.clear();
    return app;
}

TEST(ViewKeys, StepTheRememberedZoomAsTheMenuDoes) {
    struct Case {
        std::int64_t from;
        shell::ViewKey key;
        std::int64_t to;
        const char* factor;
    };
    const Case cases[] = {
        {100, shell::ViewKey::zoom_in, 110, "1.1"},
        {150, shell::ViewKey::zoom_in, 150, "1.5"},
        {80, shell::ViewKey::zoom_out, 75, "0.75"},
        {75, shell::ViewKey::zoom_out, 75, "0.75"},
        {130, shell::ViewKey::zoom_reset, 100, "1"},
    };
    for (const Case& c : cases) {
        auto app = app_with_window(c.from);
        const shell::WindowSettings& settings = app->test_window()->settings();
        ASSERT_TRUE(settings.on_view_key);
        settings.on_view_key(c.key);
        EXPECT_EQ(app->recorder.calls(), (std::vector<Call>{{"webview.set_zoom", c.factor},
                                                            {"settings.set_integer",
                                                             std::string(zoom_percent_key) + "=" +
                                                                 std::to_string(c.to)}}))
            << c.from << " to " << c.to;
        EXPECT_EQ(std::get<std::int64_t>(app->test_settings().values[zoom_percent_key]), c.to);
    }
}

TEST(ViewKeys, RefreshSendsThePageItsEventAsTheMenuDoes) {
    auto app = app_with_window(100);
    const shell::WindowSettings& settings = app->test_window()->settings();
    // The page has loaded: it hears the event rather than being reloaded.
    for (auto kind : {shell::PageEvent::Kind::load_committed, shell::PageEvent::Kind::load_finished}) {
        shell::PageEvent event;
        event.kind = kind;
        event.address = web_app_base_url();
        settings.on_page_event(event);
    }
    app->recorder.clear();
    settings.on_view_key(shell::ViewKey::refresh);
    EXPECT_EQ(app->recorder.calls(),
              (std::vector<Call>{{"webview.evaluate_script", "window.dispatchEvent(new Event('velvinor-refresh'))"}}));
}

TEST(ViewKeys, TheMainWindowsHistoryKeysKeepToItsOrigin) {
    auto app = app_with_window(100);
    const shell::WindowSettings& settings = app->test_window()->settings();
    ASSERT_TRUE(settings.may_step_history);
    url::Url inside = web_app_base_url();
    inside.append_query_pair("task", "7");
    EXPECT_TRUE(settings.may_step_history(inside));
    EXPECT_FALSE(settings.may_step_history(parse_url("https://example.org/")));
}

}  // namespace
}  // namespace velvinor
