#include <gtest/gtest.h>

#include "build_settings/web_app.hpp"
#include "test_shell.hpp"
#include "view/view_actions.hpp"
#include "view/view_menu.hpp"
#include "view/view_settings.hpp"

namespace velvinor {
namespace {

using testing::Call;
using testing::TestApp;

std::unique_ptr<TestApp> make_app(bool with_window = true) {
    auto app = std::make_unique<TestApp>(testing::test_context());
    if (with_window) {
        EXPECT_TRUE(app->create_window(testing::window_settings("main", web_app_base_url())).ok());
    }
    app->recorder.clear();
    return app;
}

void choose(TestApp& app, const char* id) { handle_menu_event(app, shell::MenuEvent{id}); }

std::int64_t stored_zoom(TestApp& app) { return app.test_settings().integer_for_key(zoom_percent_key); }

TEST(Zoom, TargetsStayWithinTheBounds) {
    const std::tuple<std::int64_t, const char*, std::optional<std::int64_t>> cases[] = {
        {100, "zoom-in", 110},       {100, "zoom-in-equal", 110}, {100, "zoom-out", 90}, {100, "zoom-reset", 100},
        {75, "zoom-in", 85},         {75, "zoom-out", 75},        {145, "zoom-in", 150}, {150, "zoom-in-equal", 150},
        {80, "zoom-out", 75},        {130, "zoom-reset", 100},    {100, "zoom", std::nullopt},
        {100, "zoom-in ", std::nullopt}, {100, "refresh-screen", std::nullopt}, {100, "", std::nullopt},
    };
    for (const auto& [current, id, expected] : cases) {
        EXPECT_EQ(zoom_target(current, id), expected) << current << " " << id;
    }
}

TEST(Zoom, StoredValuesOutsideTheRangeReadAs100) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {74, 100}, {151, 100}, {0, 100}, {-10, 100}, {1000, 100}, {75, 75}, {150, 150}, {123, 123},
    };
    for (const auto& [stored, used] : cases) {
        auto app = make_app();
        app->test_settings().values[zoom_percent_key] = stored;
        EXPECT_EQ(read_zoom_percent(app->settings()), used) << stored;
        choose(*app, "zoom-in");
        EXPECT_EQ(stored_zoom(*app), std::min<std::int64_t>(used + 10, 150)) << stored;
    }
    auto app = make_app();
    app->test_settings().values[zoom_percent_key] = std::string("big");
    EXPECT_EQ(read_zoom_percent(app->settings()), 100);
}

TEST(Zoom, SequencesFromTheMenu) {
    auto app = make_app();
    std::vector<std::int64_t> seen;
    for (const char* id : {"zoom-out", "zoom-out", "zoom-out", "zoom-out", "zoom-in", "zoom-in-equal", "zoom-in",
                           "zoom-in", "zoom-in", "zoom-in", "zoom-in", "zoom-in", "zoom-in", "zoom-reset"}) {
        choose(*app, id);
        seen.push_back(stored_zoom(*app));
    }
    EXPECT_EQ(seen, (std::vector<std::int64_t>{90, 80, 75, 75, 85, 95, 105, 115, 125, 135, 145, 150, 150, 100}));
    auto zooms = app->recorder.calls_of("webview.set_zoom");
    ASSERT_EQ(zooms.size(), seen.size());
    EXPECT_EQ(zooms[0].arg, "0.9");
    EXPECT_EQ(zooms[3].arg, "0.75");
    EXPECT_EQ(zooms[11].arg, "1.5");
    EXPECT_EQ(zooms[13].arg, "1");
}

TEST(Zoom, RefusedZoomLeavesTheStoreAndReportsOnce) {
    auto app = make_app();
    app->test_settings().values[zoom_percent_key] = std::int64_t{120};
    app->recorder.refuse("webview.set_zoom", "the view has gone");
    ::testing::internal::CaptureStderr();
    choose(*app, "zoom-in");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not set Velvinor zoom: the view has gone\n");
    EXPECT_EQ(stored_zoom(*app), 120);
    EXPECT_TRUE(app->recorder.calls_of("settings.set_integer").empty());
    app->recorder.allow("webview.set_zoom");
    choose(*app, "zoom-in");
    EXPECT_EQ(stored_zoom(*app), 130);
}

TEST(Zoom, NoWindowNoEffect) {
    auto app = make_app(false);
    ::testing::internal::CaptureStderr();
    for (const char* id : {"zoom-in", "zoom-out", "zoom-reset", "refresh-screen"}) choose(*app, id);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(app->recorder.calls().empty());
}

TEST(Zoom, RestoreAppliesTheStoredValueEvenAt100) {
    const std::pair<std::int64_t, const char*> cases[] = {{130, "1.3"}, {0, "1"}, {151, "1"}, {75, "0.75"}};
    for (const auto& [stored, factor] : cases) {
        auto app = make_app();
        if (stored) app->test_settings().values[zoom_percent_key] = stored;
        restore_zoom(*app, *app->find_window("main"));
        EXPECT_EQ(app->recorder.calls(), (std::vector<Call>{{"webview.set_zoom", factor}})) << stored;
    }
    auto app = make_app();
    app->recorder.refuse("webview.set_zoom", "no view");
    ::testing::internal::CaptureStderr();
    restore_zoom(*app, *app->find_window("main"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not restore Velvinor zoom: no view\n");
    EXPECT_TRUE(app->test_settings().values.empty());
}

// The page performs the refresh; only a page that cannot hear the event (its
// load failed, the shell shows its error view) is loaded again, and a refusal
// of that goes without a word too.
TEST(Refresh, AsksThePageAndReloadsOnlyAPageThatCannotHear) {
    const std::string refresh = "window.dispatchEvent(new Event('velvinor-refresh'))";
    struct Case {
        const char* what;
        bool script_refused;
        bool reload_refused;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {"a live page gets the event", false, false, {{"webview.evaluate_script", refresh}}},
        {"a failed page is loaded again", true, false,
         {{"webview.evaluate_script", refresh}, {"webview.reload", ""}}},
        {"a view that has gone", true, true, {{"webview.evaluate_script", refresh}, {"webview.reload", ""}}},
    };
    for (const Case& c : cases) {
        auto app = make_app();
        if (c.script_refused) app->recorder.refuse("webview.evaluate_script", "the page shows no document");
        if (c.reload_refused) app->recorder.refuse("webview.reload", "the window has been closed");
        ::testing::internal::CaptureStderr();
        choose(*app, "refresh-screen");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(app->recorder.calls(), c.calls) << c.what;
    }
}

// The menu facility flips the mark before the event arrives; this mimics it.
void choose_interface_switch(TestApp& app) {
    auto item = app.state().get<InterfaceCheckItem>();
    ASSERT_TRUE(item);
    auto& node = static_cast<testing::TestMenuNode&>(*item->item);
    node.checked = !node.checked;
    choose(app, "use-new-interface");
}

bool mark(TestApp& app) {
    return static_cast<testing::TestMenuNode&>(*app.state().get<InterfaceCheckItem>()->item).checked;
}

TEST(InterfaceSwitch, TogglesTheStoredFlagAfterAnAcceptedNavigation) {
    auto app = make_app();
    ASSERT_TRUE(build_view_menu(*app).ok());
    app->recorder.clear();
    choose_interface_switch(*app);
    EXPECT_TRUE(mark(*app));
    EXPECT_TRUE(read_use_new_interface(app->settings()));
    EXPECT_EQ(app->recorder.calls(), (std::vector<Call>{{"webview.navigate", web_app_base_url().href()},
                                                        {"settings.set_bool", "UseNewInterface=true"}}));
    choose_interface_switch(*app);
    EXPECT_FALSE(mark(*app));
    EXPECT_FALSE(read_use_new_interface(app->settings()));
}

TEST(InterfaceSwitch, RefusedNavigationPutsTheMarkBack) {
    auto app = make_app();
    ASSERT_TRUE(build_view_menu(*app).ok());
    app->recorder.refuse("webview.navigate", "the view has gone");
    ::testing::internal::CaptureStderr();
    choose_interface_switch(*app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not switch Velvinor interface: the view has gone\n");
    EXPECT_FALSE(mark(*app));
    EXPECT_TRUE(app->test_settings().values.empty());
}

TEST(InterfaceSwitch, WithoutWindowOnlyTheMarkGoesBack) {
    auto app = make_app(false);
    app->test_settings().values[use_new_interface_key] = true;
    ASSERT_TRUE(build_view_menu(*app).ok());
    app->recorder.clear();
    choose_interface_switch(*app);
    EXPECT_TRUE(mark(*app));
    EXPECT_EQ(app->recorder.calls(), (std::vector<Call>{{"menus.set_checked", "true"}}));
    EXPECT_TRUE(read_use_new_interface(app->settings()));
}

TEST(ViewMenu, BuildsTheStandardBarWithTheViewItems) {
    for (bool stored : {false, true}) {
        auto app = make_app(false);
        if (stored) app->test_settings().values[use_new_interface_key] = true;
        auto bar = build_view_menu(*app);
        ASSERT_TRUE(bar.ok());
        EXPECT_EQ(testing::describe_menu(bar.value()),
                  (std::vector<std::string>{
                      "submenu Velvinor",
                      "separator",
                      "submenu File",
                      "submenu Edit",
                      "submenu Вид",
                      std::string("  check use-new-interface Новый интерфейс ") + (stored ? "[x]" : "[ ]"),
                      "  item refresh-screen Обновить экран <Cmd+R>",
                      "  standard Full Screen",
                      "  item zoom-in Увеличить масштаб <Cmd+Shift+=>",
                      "  item zoom-in-equal Увеличить масштаб (альтернатива) <Cmd+=>",
                      "  item zoom-out Уменьшить масштаб <Cmd+->",
                      "  item zoom-reset Фактический размер <Cmd+0>",
                      "submenu Window",
                      "submenu Help",
                  }));
        EXPECT_TRUE(app->state().get<InterfaceCheckItem>());
    }
}

TEST(ViewMenu, OnlyTheFirstExactViewIsChanged) {
    auto app = make_app(false);
    app->test_menus().bar_titles = {"Velvinor", "view", "View ", "View", "View"};
    auto bar = build_view_menu(*app);
    ASSERT_TRUE(bar.ok());
    auto lines = testing::describe_menu(bar.value());
    std::vector<std::string> submenus;
    for (const auto& line : lines) {
        if (line.starts_with("submenu ")) submenus.push_back(line.substr(8));
    }
    EXPECT_EQ(submenus, (std::vector<std::string>{"Velvinor", "view", "View ", "Вид", "View"}));
}

TEST(ViewMenu, BarWithoutViewComesBackUnchanged) {
    auto app = make_app(false);
    app->test_menus().bar_titles = {"Velvinor", "File", "view"};
    auto bar = build_view_menu(*app);
    ASSERT_TRUE(bar.ok());
    EXPECT_EQ(testing::describe_menu(bar.value()),
              (std::vector<std::string>{"submenu Velvinor", "separator", "submenu File", "submenu view"}));
    EXPECT_FALSE(app->state().get<InterfaceCheckItem>());
    EXPECT_TRUE(app->recorder.calls_of("menus.create_check_item").empty());
}

TEST(ViewMenu, AnyFacilityFailureEndsTheBuildWithNothingStored) {
    for (const char* op : {"menus.standard_menu_bar", "menus.create_item", "menus.entries", "menus.title",
                           "menus.set_title", "menus.create_check_item", "menus.insert", "menus.append"}) {
        auto app = make_app(false);
        app->recorder.refuse(op, std::string(op) + " refused");
        ::testing::internal::CaptureStderr();
        auto bar = build_view_menu(*app);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << op;
        ASSERT_FALSE(bar.ok()) << op;
        EXPECT_EQ(bar.error().text, std::string(op) + " refused");
        EXPECT_FALSE(app->state().get<InterfaceCheckItem>()) << op;
    }
}

}  // namespace
}  // namespace velvinor
