#include "host/menu_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/shortcut.hpp"

namespace velvinor::shell {
namespace {

// The order of every key of the standard bar, and of the program's items
// put into it: Quit, Close Window, Hide and Full Screen are the
// application's, the editing keys the page's.
TEST(MenuKeys, KeyOrderOfTheStandardBarAndTheProgramsItems) {
    MenuTree menus("Velvinor");
    auto bar = menus.standard_menu_bar().value();
    auto top = menus.entries(bar).value();
    auto view = top.at(3);
    ASSERT_TRUE(menus.append(view, menus.create_item({"refresh-screen", "R", true, "Cmd+R"}).value()).ok());
    ASSERT_TRUE(menus.append(view, menus.create_check_item({"use-new-interface", "N", true, std::nullopt}, false).value()).ok());

    std::vector<std::string> before;
    std::vector<std::string> after;
    for (const auto& submenu_ref : top) {
        const std::vector<MenuRef> entries = menus.entries(submenu_ref).value();
        for (const auto& entry : entries) {
            const auto& node = static_cast<const MenuTreeNode&>(*entry);
            std::string name;
            if (auto* standard = dynamic_cast<const StandardItemNode*>(&node)) {
                name = std::string(standard_action_name(standard->action()));
            } else if (auto* item = dynamic_cast<const ItemNode*>(&node)) {
                name = item->item().id;
            } else {
                name = "separator";
            }
            (key_order_of(node) == KeyOrder::before_page ? before : after).push_back(name);
        }
    }
    EXPECT_EQ(before, (std::vector<std::string>{"about", "services", "hide", "hide-others", "show-all", "quit",
                                                "close-window", "toggle-fullscreen", "refresh-screen",
                                                "use-new-interface", "minimize", "toggle-maximize",
                                                "close-window"}));
    EXPECT_EQ(after, (std::vector<std::string>{"separator", "separator", "separator", "undo", "redo", "separator",
                                               "cut", "copy", "paste", "select-all", "separator"}));
    EXPECT_EQ(key_order_of(static_cast<const MenuTreeNode&>(*view)), KeyOrder::after_page) << "a submenu has no key";
}

TEST(MenuKeys, KeyEquivalentCharacterOfEveryKeyOfTheGrammar) {
    struct Case {
        std::string shortcut;
        char16_t character;
    };
    const Case cases[] = {
        {"Cmd+R", u'r'},
        {"Cmd+Shift+=", u'='},
        {"Cmd+-", u'-'},
        {"Cmd+0", u'0'},
        {"Cmd++", u'+'},
        {"Cmd+\\", u'\\'},
        {"Cmd+`", u'`'},
        {"Cmd+Space", u' '},
        {"Enter", u'\r'},
        {"Escape", 0x1B},
        {"Tab", u'\t'},
        // The Mac's delete key sends DEL; BS (0x08) is a key no Mac keyboard has.
        {"Cmd+Backspace", 0x7F},
        {"Delete", 0xF728},
        {"Insert", 0xF727},
        {"Home", 0xF729},
        {"End", 0xF72B},
        {"PageUp", 0xF72C},
        {"PageDown", 0xF72D},
        {"Up", 0xF700},
        {"Down", 0xF701},
        {"Left", 0xF702},
        {"Right", 0xF703},
        {"F1", 0xF704},
        {"F11", 0xF70E},
        {"F24", 0xF71B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        auto shortcut = parse_shortcut(c.shortcut);
        ASSERT_TRUE(shortcut.ok()) << shortcut.error().text;
        EXPECT_EQ(static_cast<int>(key_equivalent_character(shortcut.value().key)), static_cast<int>(c.character));
    }
    // What the grammar never yields has no character.
    for (std::string_view key : {"", "F0", "F25", "R", "!", "Esc", "f1", "Backspace2"}) {
        EXPECT_EQ(static_cast<int>(key_equivalent_character(key)), 0) << key;
    }
}

}  // namespace
}  // namespace velvinor::shell
