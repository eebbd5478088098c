#include "host/menu_tree.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velvinor::shell {
namespace {

TEST(MenuTree, StandardBarHasTheStandardShape) {
    MenuTree menus("Velvinor");
    auto bar = menus.standard_menu_bar().value();
    EXPECT_FALSE(menus.title(bar).ok()) << "the bar itself has no title";
    struct Expected {
        std::string title;
        SubmenuRole role;
        std::vector<std::optional<StandardAction>> entries;  // none: separator
    };
    using A = StandardAction;
    const std::optional<A> sep;
    const Expected expected[] = {
        {"Velvinor", SubmenuRole::none, {A::about, sep, A::services, sep, A::hide, A::hide_others, A::show_all, sep, A::quit}},
        {"Файл", SubmenuRole::none, {A::close_window}},
        {"Правка", SubmenuRole::none, {A::undo, A::redo, sep, A::cut, A::copy, A::paste, A::select_all}},
        {"View", SubmenuRole::none, {A::toggle_fullscreen}},
        {"Окно", SubmenuRole::windows, {A::minimize, A::toggle_maximize, sep, A::close_window}},
        {"Справка", SubmenuRole::help, {}},
    };
    auto top = menus.entries(bar).value();
    ASSERT_EQ(top.size(), std::size(expected));
    for (std::size_t i = 0; i < top.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        ASSERT_EQ(top[i]->kind(), MenuEntryKind::submenu);
        EXPECT_EQ(menus.title(top[i]).value(), expected[i].title);
        EXPECT_EQ(std::static_pointer_cast<SubmenuNode>(top[i])->role(), expected[i].role);
        auto entries = menus.entries(top[i]).value();
        ASSERT_EQ(entries.size(), expected[i].entries.size());
        for (std::size_t j = 0; j < entries.size(); ++j) {
            if (!expected[i].entries[j]) {
                EXPECT_EQ(entries[j]->kind(), MenuEntryKind::separator) << j;
                continue;
            }
            ASSERT_EQ(entries[j]->kind(), MenuEntryKind::standard) << j;
            EXPECT_EQ(std::static_pointer_cast<StandardItemNode>(entries[j])->action(), *expected[i].entries[j]) << j;
        }
    }
}

TEST(MenuTree, RefusesWhatTheBarCannotHold) {
    MenuTree menus("Velvinor");
    auto bar = menus.standard_menu_bar().value();
    auto top = menus.entries(bar).value();
    auto view = top.at(3);
    auto item = menus.create_item({"one", "One", true, std::nullopt}).value();

    EXPECT_FALSE(menus.insert(view, 2, item).ok()) << "past the end of a one-entry menu";
    ASSERT_TRUE(menus.insert(view, 1, item).ok()) << "at the end";
    EXPECT_FALSE(menus.append(top.at(1), item).ok()) << "an entry in two menus";
    EXPECT_FALSE(menus.insert(view, 0, view).ok()) << "a submenu inside itself";
    EXPECT_FALSE(menus.append(view, bar).ok()) << "the bar inside a submenu";
    EXPECT_FALSE(menus.entries(item).ok()) << "entries of a plain item";
    EXPECT_FALSE(menus.title(item).ok());
    EXPECT_FALSE(menus.set_checked(item, true).ok()) << "a plain item has no mark";
    EXPECT_FALSE(menus.set_title(view, "\xff").ok()) << "a title that is not UTF-8";

    auto bad_id = menus.create_item({"has space", "X", true, std::nullopt});
    EXPECT_FALSE(bad_id.ok());
    auto bad_shortcut = menus.create_item({"x", "X", true, "Ctrl+X"});
    ASSERT_FALSE(bad_shortcut.ok());
    EXPECT_NE(bad_shortcut.error().text.find("Ctrl+X"), std::string::npos);

    class Foreign final : public shell::MenuNode {
    public:
        MenuEntryKind kind() const override { return MenuEntryKind::plain; }
    };
    EXPECT_FALSE(menus.append(view, std::make_shared<Foreign>()).ok());
    EXPECT_FALSE(menus.append(view, nullptr).ok());
    EXPECT_FALSE(MenuTree::bar_to_install(view).ok()) << "a submenu is not a bar";
}

TEST(MenuTree, CheckMarkBeforeInstallingIsKeptOnTheItem) {
    MenuTree menus("Velvinor");
    auto check = menus.create_check_item({"c", "C", true, std::nullopt}, false).value();
    ASSERT_TRUE(menus.set_checked(check, true).ok());
    EXPECT_TRUE(std::static_pointer_cast<CheckItemNode>(check)->checked());
}

TEST(MenuTree, StandardBarKeysAndKeyOrder) {
    MenuTree menus("Velvinor");
    auto bar = menus.standard_menu_bar().value();
    std::vector<std::string> keys;
    const std::vector<MenuRef> submenus = menus.entries(bar).value();
    for (const MenuRef& submenu : submenus) {
        const std::vector<MenuRef> entries = menus.entries(submenu).value();
        for (const MenuRef& entry : entries) {
            auto standard = std::dynamic_pointer_cast<StandardItemNode>(entry);
            if (!standard || !standard->shortcut()) continue;
            const Shortcut& key = *standard->shortcut();
            keys.push_back(std::string(standard_action_name(standard->action())) + " " + (key.primary ? "Cmd+" : "") +
                           (key.shift ? "Shift+" : "") + key.key +
                           (standard->key_order() == KeyOrder::after_page ? " after page" : ""));
        }
    }
    // The editing keys go to the page first, as in a browser.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "quit Cmd+q", "close-window Cmd+w", "undo Cmd+z after page", "redo Cmd+Shift+z after page",
                        "cut Cmd+x after page", "copy Cmd+c after page", "paste Cmd+v after page",
                        "select-all Cmd+a after page", "toggle-fullscreen F11", "close-window Cmd+w"}));
}

TEST(MenuTree, SealedBarRefusesEveryChange) {
    MenuTree menus("Velvinor");
    auto bar = menus.standard_menu_bar().value();
    auto view = menus.entries(bar).value().at(3);
    auto installed = MenuTree::bar_to_install(bar);
    ASSERT_TRUE(installed.ok()) << installed.error().text;
    MenuTree::seal(*installed.value());
    EXPECT_FALSE(MenuTree::bar_to_install(bar).ok()) << "installed twice";
    EXPECT_FALSE(menus.append(view, menus.create_item({"late", "Late", true, std::nullopt}).value()).ok());
    EXPECT_FALSE(menus.set_title(view, "Вид").ok());
    EXPECT_TRUE(std::static_pointer_cast<MenuTreeNode>(menus.entries(view).value().at(0))->installed());
}

}  // namespace
}  // namespace velvinor::shell
