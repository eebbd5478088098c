#include <gtest/gtest.h>

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_settings/web_app.hpp"
#include "shell/gtk/gio/menu_model.hpp"
#include "host/menu_tree.hpp"
#include "test_shell.hpp"
#include "view/view_actions.hpp"
#include "view/view_menu.hpp"
#include "view/view_settings.hpp"

namespace velvinor::gtk {
namespace {

using shell::MenuEntryKind;
using shell::MenuRef;

class RecordingStandardActions final : public StandardActions {
public:
    void about() override { calls.push_back("about"); }
    void hide() override { calls.push_back("hide"); }
    void quit() override { calls.push_back("quit"); }
    void close_window() override { calls.push_back("close_window"); }
    void undo() override { calls.push_back("undo"); }
    void redo() override { calls.push_back("redo"); }
    void cut() override { calls.push_back("cut"); }
    void copy() override { calls.push_back("copy"); }
    void paste() override { calls.push_back("paste"); }
    void select_all() override { calls.push_back("select_all"); }
    void toggle_fullscreen() override { calls.push_back("toggle_fullscreen"); }
    void minimize() override { calls.push_back("minimize"); }
    void toggle_maximize() override { calls.push_back("toggle_maximize"); }

    std::vector<std::string> calls;
};

std::optional<std::string> string_attribute(GMenuModel* model, int index, const char* name) {
    char* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return std::nullopt;
    std::string text(value);
    g_free(value);
    return text;
}

// One line per item ("label action accel"), "--" between sections.
std::vector<std::string> describe_submenu(GMenuModel* submenu) {
    std::vector<std::string> lines;
    for (int s = 0; s < g_menu_model_get_n_items(submenu); ++s) {
        GMenuModel* section = g_menu_model_get_item_link(submenu, s, G_MENU_LINK_SECTION);
        if (!section) {
            lines.push_back("<item outside a section>");
            continue;
        }
        if (s > 0) lines.push_back("--");
        for (int i = 0; i < g_menu_model_get_n_items(section); ++i) {
            std::string line = string_attribute(section, i, G_MENU_ATTRIBUTE_LABEL).value_or("<no label>");
            line += " " + string_attribute(section, i, G_MENU_ATTRIBUTE_ACTION).value_or("<no action>");
            if (auto accel = string_attribute(section, i, "accel")) line += " " + *accel;
            if (GMenuModel* nested = g_menu_model_get_item_link(section, i, G_MENU_LINK_SUBMENU)) {
                line += " <submenu>";
                g_object_unref(nested);
            }
            lines.push_back(line);
        }
        g_object_unref(section);
    }
    return lines;
}

// The program as it runs, as far as its menu goes: the core's menu builder
// on this facility, reading the interface flag from an in-memory store.
class GioMenuApp final : public testing::TestApp {
public:
    GioMenuApp() : TestApp(testing::test_context()), facility(context().configuration.product_name) {}

    shell::MenuFacility& menus() override { return facility; }

    shell::MenuTree facility;
};

struct BuiltBar {
    MenuRef bar;
    MenuRef view;
    MenuRef check;
};

BuiltBar build_program_bar(GioMenuApp& app, bool checked) {
    app.test_settings().values[use_new_interface_key] = checked;
    BuiltBar built;
    auto bar = build_view_menu(app);
    EXPECT_TRUE(bar.ok()) << bar.error().text;
    if (!bar) return built;
    built.bar = bar.value();
    std::vector<MenuRef> top = app.facility.entries(built.bar).value();
    for (const MenuRef& entry : top) {
        if (entry->kind() == MenuEntryKind::submenu && app.facility.title(entry).value() == "Вид") {
            built.view = entry;
            break;
        }
    }
    EXPECT_TRUE(built.view) << "no submenu titled Вид";
    auto stored = app.state().get<InterfaceCheckItem>();
    EXPECT_TRUE(stored) << "the builder kept no check item";
    if (stored) built.check = stored->item;
    return built;
}

class MenuMaterializeTest : public ::testing::Test {
protected:
    MenuMaterializeTest() : standard_(std::make_shared<RecordingStandardActions>()) {}

    void materialize_bar(bool checked) {
        built_ = build_program_bar(app_, checked);
        ASSERT_TRUE(built_.bar && built_.view && built_.check);
        auto result = materialize(
            built_.bar, [this](const shell::MenuEvent& event) { on_event(event); }, standard_);
        ASSERT_TRUE(result.ok()) << result.error().text;
        menu_ = std::move(result).value();
    }

    virtual void on_event(const shell::MenuEvent& event) { events_.push_back(event.id); }

    GActionGroup* group() { return G_ACTION_GROUP(menu_.actions.get()); }

    bool action_state(const char* name) {
        GVariant* state = g_action_group_get_action_state(group(), name);
        EXPECT_NE(state, nullptr) << name << " has no state";
        if (!state) return false;
        bool value = g_variant_get_boolean(state);
        g_variant_unref(state);
        return value;
    }

    // Top-level titles and the described submenu with that title.
    std::vector<std::string> top_titles() {
        std::vector<std::string> titles;
        GMenuModel* top = G_MENU_MODEL(menu_.model.get());
        for (int i = 0; i < g_menu_model_get_n_items(top); ++i) {
            titles.push_back(string_attribute(top, i, G_MENU_ATTRIBUTE_LABEL).value_or("<no label>"));
        }
        return titles;
    }

    std::vector<std::string> submenu_lines(const std::string& title) {
        GMenuModel* top = G_MENU_MODEL(menu_.model.get());
        for (int i = 0; i < g_menu_model_get_n_items(top); ++i) {
            if (string_attribute(top, i, G_MENU_ATTRIBUTE_LABEL) != title) continue;
            GMenuModel* submenu = g_menu_model_get_item_link(top, i, G_MENU_LINK_SUBMENU);
            if (!submenu) return {"<not a submenu>"};
            auto lines = describe_submenu(submenu);
            g_object_unref(submenu);
            return lines;
        }
        return {"<missing>"};
    }

    GioMenuApp app_;
    shell::MenuTree& menus_ = app_.facility;
    std::shared_ptr<RecordingStandardActions> standard_;
    BuiltBar built_;
    MaterializedMenu menu_;
    std::vector<std::string> events_;
};

TEST_F(MenuMaterializeTest, ModelShowsTheBarInOrderWithItsActionsAndKeys) {
    materialize_bar(false);
    // The model's top level is a list of submenus, one per shown submenu; the
    // empty Help menu has nothing to open and is left out.
    EXPECT_EQ(top_titles(), (std::vector<std::string>{"Velvinor", "Файл", "Правка", "Вид", "Окно"}));
    // Services and Hide Others have no counterpart here; the separators
    // around them collapse.
    EXPECT_EQ(submenu_lines("Velvinor"), (std::vector<std::string>{
                                             "О программе Velvinor app.standard-about",
                                             "--",
                                             "Скрыть Velvinor app.standard-hide",
                                             "--",
                                             "Завершить Velvinor app.standard-quit <Primary>q",
                                         }));
    EXPECT_EQ(submenu_lines("Файл"), (std::vector<std::string>{"Закрыть окно app.standard-close-window <Primary>w"}));
    EXPECT_EQ(submenu_lines("Правка"), (std::vector<std::string>{
                                         "Отменить app.standard-undo <Primary>z",
                                         "Повторить app.standard-redo <Primary><Shift>z",
                                         "--",
                                         "Вырезать app.standard-cut <Primary>x",
                                         "Скопировать app.standard-copy <Primary>c",
                                         "Вставить app.standard-paste <Primary>v",
                                         "Выбрать все app.standard-select-all <Primary>a",
                                     }));
    EXPECT_EQ(submenu_lines("Вид"), (std::vector<std::string>{
                                        "Новый интерфейс app.use-new-interface",
                                        "Обновить экран app.refresh-screen <Primary>r",
                                        "Полноэкранный режим app.standard-toggle-fullscreen F11",
                                        "Увеличить масштаб app.zoom-in <Primary><Shift>equal",
                                        "Увеличить масштаб (альтернатива) app.zoom-in-equal <Primary>equal",
                                        "Уменьшить масштаб app.zoom-out <Primary>minus",
                                        "Фактический размер app.zoom-reset <Primary>0",
                                    }));
    EXPECT_EQ(submenu_lines("Окно"), (std::vector<std::string>{
                                           "Свернуть app.standard-minimize",
                                           "Развернуть app.standard-toggle-maximize",
                                           "--",
                                           "Закрыть окно app.standard-close-window <Primary>w",
                                       }));
}

TEST_F(MenuMaterializeTest, ShortcutsNameTheirOwnActionsAndLetThePageHaveTheEditingKeysFirst) {
    materialize_bar(false);
    std::vector<std::string> shortcuts;
    for (const MenuShortcut& shortcut : menu_.shortcuts) {
        shortcuts.push_back(shortcut.accelerator + " " + shortcut.action +
                            (shortcut.order == shell::KeyOrder::before_page ? " before page" : " after page"));
    }
    // Close Window appears twice in the bar but owns its key once.
    EXPECT_EQ(shortcuts, (std::vector<std::string>{
                             "<Primary>q standard-quit before page",
                             "<Primary>w standard-close-window before page",
                             "<Primary>z standard-undo after page",
                             "<Primary><Shift>z standard-redo after page",
                             "<Primary>x standard-cut after page",
                             "<Primary>c standard-copy after page",
                             "<Primary>v standard-paste after page",
                             "<Primary>a standard-select-all after page",
                             "<Primary>r refresh-screen before page",
                             "F11 standard-toggle-fullscreen before page",
                             "<Primary><Shift>equal zoom-in before page",
                             "<Primary>equal zoom-in-equal before page",
                             "<Primary>minus zoom-out before page",
                             "<Primary>0 zoom-reset before page",
                         }));
    for (const MenuShortcut& shortcut : menu_.shortcuts) {
        EXPECT_TRUE(g_action_group_has_action(group(), shortcut.action.c_str())) << shortcut.action;
    }
}

TEST_F(MenuMaterializeTest, PlainItemsReportTheirIdAndStandardItemsCallTheirAction) {
    materialize_bar(false);
    for (const char* id : {"refresh-screen", "zoom-in", "zoom-in-equal", "zoom-out", "zoom-reset"}) {
        EXPECT_EQ(g_action_group_get_action_state_type(group(), id), nullptr) << id << " has a state";
        g_action_group_activate_action(group(), id, nullptr);
    }
    EXPECT_EQ(events_, (std::vector<std::string>{"refresh-screen", "zoom-in", "zoom-in-equal", "zoom-out", "zoom-reset"}));

    for (const char* name : {"standard-about", "standard-hide", "standard-quit", "standard-close-window", "standard-undo",
                             "standard-redo", "standard-cut", "standard-copy", "standard-paste", "standard-select-all",
                             "standard-toggle-fullscreen", "standard-minimize", "standard-toggle-maximize"}) {
        g_action_group_activate_action(group(), name, nullptr);
    }
    EXPECT_EQ(standard_->calls,
              (std::vector<std::string>{"about", "hide", "quit", "close_window", "undo", "redo", "cut", "copy", "paste",
                                        "select_all", "toggle_fullscreen", "minimize", "toggle_maximize"}));
    EXPECT_FALSE(g_action_group_has_action(group(), "standard-services"));
    EXPECT_FALSE(g_action_group_has_action(group(), "standard-hide-others"));
    EXPECT_FALSE(g_action_group_has_action(group(), "standard-show-all"));
    EXPECT_EQ(events_.size(), 5u) << "a standard item reached the program's handler";
}

class CheckOrderTest : public MenuMaterializeTest {
protected:
    void on_event(const shell::MenuEvent& event) override {
        events_.push_back(event.id + (action_state("use-new-interface") ? " checked" : " unchecked"));
    }
};

TEST_F(CheckOrderTest, CheckItemIsFlippedBeforeTheHandlerRunsAndFollowsSetChecked) {
    materialize_bar(true);
    EXPECT_TRUE(action_state("use-new-interface"));
    g_action_group_activate_action(group(), "use-new-interface", nullptr);
    g_action_group_activate_action(group(), "use-new-interface", nullptr);
    EXPECT_EQ(events_, (std::vector<std::string>{"use-new-interface unchecked", "use-new-interface checked"}));

    // The handler puts the mark back through the facility: the menu draws
    // the action's state.
    ASSERT_TRUE(menus_.set_checked(built_.check, false).ok());
    EXPECT_FALSE(action_state("use-new-interface"));
    ASSERT_TRUE(menus_.set_checked(built_.check, true).ok());
    EXPECT_TRUE(action_state("use-new-interface"));
}

// The program's own handler behind the model, as the running program has it.
class HandledMenuTest : public MenuMaterializeTest {
protected:
    void on_event(const shell::MenuEvent& event) override { handle_menu_event(app_, event); }
};

TEST_F(HandledMenuTest, SwitchChosenInTheModelKeepsItsMarkOnlyWhenTheWindowSwitched) {
    materialize_bar(false);
    app_.recorder.clear();
    // No window to switch: the handler puts the mark that the menu flipped
    // back through the facility, and the model shows it.
    g_action_group_activate_action(group(), "use-new-interface", nullptr);
    EXPECT_FALSE(action_state("use-new-interface"));
    EXPECT_EQ(app_.recorder.calls_of("settings.set_bool"), std::vector<testing::Call>{});

    ASSERT_TRUE(app_.create_window(testing::window_settings("main", web_app_base_url())).ok());
    g_action_group_activate_action(group(), "use-new-interface", nullptr);
    EXPECT_TRUE(action_state("use-new-interface"));
    g_action_group_activate_action(group(), "use-new-interface", nullptr);
    EXPECT_FALSE(action_state("use-new-interface"));

    // A refused navigation also puts the mark back, and stores nothing.
    app_.recorder.refuse("webview.navigate", "the view has gone");
    ::testing::internal::CaptureStderr();
    g_action_group_activate_action(group(), "use-new-interface", nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not switch Velvinor interface: the view has gone\n");
    EXPECT_FALSE(action_state("use-new-interface"));

    const std::string base = web_app_base_url().href();
    EXPECT_EQ(app_.recorder.calls_of("webview.navigate"),
              (std::vector<testing::Call>(3, testing::Call{"webview.navigate", base})));
    EXPECT_EQ(app_.recorder.calls_of("settings.set_bool"),
              (std::vector<testing::Call>{{"settings.set_bool", "UseNewInterface=true"},
                                          {"settings.set_bool", "UseNewInterface=false"}}));
}

TEST_F(MenuMaterializeTest, UncheckedAtBuildStartsUnchecked) {
    materialize_bar(false);
    EXPECT_FALSE(action_state("use-new-interface"));
}

TEST_F(MenuMaterializeTest, InstalledBarNoLongerChangesShapeOrInstallsTwice) {
    materialize_bar(false);
    auto item = menus_.create_item({"late", "Late", true, std::nullopt}).value();
    EXPECT_FALSE(menus_.append(built_.view, item).ok());
    EXPECT_FALSE(menus_.set_title(built_.view, "View").ok());
    EXPECT_FALSE(materialize(built_.bar, {}, standard_).ok());
}

TEST(MenuMaterialize, OnlyAWholeBarOfTheTreeIsInstalled) {
    shell::MenuTree menus("Velvinor");
    auto bar = menus.standard_menu_bar().value();
    EXPECT_FALSE(materialize(menus.entries(bar).value().at(3), {}, nullptr).ok()) << "a submenu is not a bar";
    EXPECT_FALSE(materialize(nullptr, {}, nullptr).ok());
}

TEST(MenuMaterialize, RefusesConflictsAndLeavesTheBarUntouched) {
    shell::MenuTree menus("Velvinor");
    auto bar = menus.standard_menu_bar().value();
    auto edit = menus.entries(bar).value().at(2);
    auto standard = std::make_shared<RecordingStandardActions>();

    auto quit_again = menus.create_item({"again", "Again", true, "Cmd+Q"}).value();
    ASSERT_TRUE(menus.append(edit, quit_again).ok());
    auto refused = materialize(bar, {}, standard);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().text.find("<Primary>q"), std::string::npos) << refused.error().text;

    auto other_bar = menus.standard_menu_bar().value();
    auto other_edit = menus.entries(other_bar).value().at(2);
    ASSERT_TRUE(menus.append(other_edit, menus.create_item({"twin", "One", true, std::nullopt}).value()).ok());
    ASSERT_TRUE(menus.append(other_edit, menus.create_check_item({"twin", "Two", true, std::nullopt}, false).value()).ok());
    EXPECT_FALSE(materialize(other_bar, {}, standard).ok());

    // Plain items that share an id share one action and report that id.
    auto shared_bar = menus.standard_menu_bar().value();
    auto shared_edit = menus.entries(shared_bar).value().at(2);
    ASSERT_TRUE(menus.append(shared_edit, menus.create_item({"same", "First", true, "Cmd+1"}).value()).ok());
    ASSERT_TRUE(menus.append(shared_edit, menus.create_item({"same", "Second", true, "Cmd+2"}).value()).ok());
    std::vector<std::string> events;
    auto shared = materialize(
        shared_bar, [&](const shell::MenuEvent& event) { events.push_back(event.id); }, standard);
    ASSERT_TRUE(shared.ok()) << shared.error().text;
    g_action_group_activate_action(G_ACTION_GROUP(shared.value().actions.get()), "same", nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"same"});
    int same_keys = 0;
    for (const MenuShortcut& shortcut : shared.value().shortcuts) same_keys += shortcut.action == "same";
    EXPECT_EQ(same_keys, 2);

    // The refused bar is untouched.
    auto edit_entries = menus.entries(edit).value();
    EXPECT_EQ(edit_entries.back(), quit_again);
    EXPECT_FALSE(std::static_pointer_cast<shell::MenuTreeNode>(quit_again)->installed());
}

TEST(MenuMaterialize, DisabledItemHasADisabledAction) {
    shell::MenuTree menus("Velvinor");
    auto bar = menus.standard_menu_bar().value();
    auto file = menus.entries(bar).value().at(1);
    ASSERT_TRUE(menus.append(file, menus.create_item({"off", "Off", false, std::nullopt}).value()).ok());
    auto menu = materialize(bar, {}, std::make_shared<RecordingStandardActions>());
    ASSERT_TRUE(menu.ok()) << menu.error().text;
    EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(menu.value().actions.get()), "off"));
}

TEST(MenuFacility, UnderscoresInTitlesAreNotMnemonics) {
    shell::MenuTree menus("Velvinor");
    auto bar = menus.standard_menu_bar().value();
    auto file = menus.entries(bar).value().at(1);
    ASSERT_TRUE(menus.set_title(file, "My_File").ok());
    auto menu = materialize(bar, {}, nullptr);
    ASSERT_TRUE(menu.ok());
    EXPECT_EQ(string_attribute(G_MENU_MODEL(menu.value().model.get()), 1, G_MENU_ATTRIBUTE_LABEL), "My__File");
}

}  // namespace
}  // namespace velvinor::gtk
