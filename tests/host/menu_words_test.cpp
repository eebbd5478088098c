#include "host/menu_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/menu_tree.hpp"

namespace velvinor::shell {
namespace {

using A = StandardAction;

TEST(MenuWords, EachStandardItemHasItsRussianTitle) {
    struct Case {
        StandardAction action;
        std::string_view title;
    };
    const Case cases[] = {
        {A::about, "О программе Velvinor"},
        {A::services, "Службы"},
        {A::hide, "Скрыть Velvinor"},
        {A::hide_others, "Скрыть остальные"},
        {A::show_all, "Показать все"},
        {A::quit, "Завершить Velvinor"},
        {A::close_window, "Закрыть окно"},
        {A::undo, "Отменить"},
        {A::redo, "Повторить"},
        {A::cut, "Вырезать"},
        {A::copy, "Скопировать"},
        {A::paste, "Вставить"},
        {A::select_all, "Выбрать все"},
        {A::toggle_fullscreen, "Полноэкранный режим"},
        {A::minimize, "Свернуть"},
        {A::toggle_maximize, "Развернуть"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standard_item_title(c.action, "Velvinor"), c.title) << standard_action_name(c.action);
    }
    EXPECT_EQ(standard_item_title(A::quit, "Другое имя"), "Завершить Другое имя") << "the product is the caller's";
    EXPECT_EQ(standard_item_title(static_cast<StandardAction>(99), "Velvinor"), "") << "outside the enumeration";
}

TEST(MenuWords, SubmenusAreRussianButTheViewSubmenuTheViewMenuRetitles) {
    struct Case {
        StandardSubmenu submenu;
        std::string_view title;
    };
    const Case cases[] = {
        {StandardSubmenu::application, "Velvinor"}, {StandardSubmenu::file, "Файл"},
        {StandardSubmenu::edit, "Правка"},          {StandardSubmenu::view, "View"},
        {StandardSubmenu::window, "Окно"},          {StandardSubmenu::help, "Справка"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standard_submenu_title(c.submenu, "Velvinor"), c.title) << c.title;
    }
}

// The bar as a user meets it: every word a title shows is Cyrillic, but the
// product's name, and the View submenu's, which the View menu's build
// replaces.
TEST(MenuWords, NoTitleOfTheStandardBarHoldsALatinWordButTheProductsName) {
    MenuTree menus("Velvinor");
    auto bar = menus.standard_menu_bar().value();
    auto latin_left = [](std::string title) {
        for (std::size_t at = title.find("Velvinor"); at != std::string::npos; at = title.find("Velvinor")) {
            title.erase(at, 8);
        }
        for (char c : title) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
        }
        return false;
    };
    int titles = 0;
    const std::vector<MenuRef> submenus = menus.entries(bar).value();
    for (const MenuRef& submenu : submenus) {
        const std::string title = menus.title(submenu).value();
        if (title != view_submenu_lookup_title) {
            EXPECT_FALSE(latin_left(title)) << title;
            ++titles;
        }
        const std::vector<MenuRef> entries = menus.entries(submenu).value();
        for (const MenuRef& entry : entries) {
            auto standard = std::dynamic_pointer_cast<StandardItemNode>(entry);
            if (!standard) continue;
            EXPECT_FALSE(standard->title().empty()) << standard_action_name(standard->action());
            EXPECT_FALSE(latin_left(standard->title())) << standard->title();
            EXPECT_EQ(standard->title(), standard_item_title(standard->action(), "Velvinor"));
            ++titles;
        }
    }
    EXPECT_EQ(titles, 5 + 17) << "five submenus and the seventeen standard items were read";
}

}  // namespace
}  // namespace velvinor::shell
