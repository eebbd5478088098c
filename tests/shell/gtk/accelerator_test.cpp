#include "shell/gtk/gio/menu_model.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velvinor::gtk {
namespace {

struct Case {
    const char* shortcut;
    const char* accelerator;
};

// Every key whose GDK name differs from the grammar's spelling, each
// modifier, and a letter, a digit and a function key.
TEST(AcceleratorFor, NamesEveryKeyAsGdkDoes) {
    const Case cases[] = {
        {"Cmd+R", "<Primary>r"},
        {"Cmd+Shift+Alt+7", "<Primary><Shift><Alt>7"},
        {"Shift+F11", "<Shift>F11"},
        {"Cmd+Enter", "<Primary>Return"},
        {"Escape", "Escape"},
        {"Tab", "Tab"},
        {"Cmd+Space", "<Primary>space"},
        {"Backspace", "BackSpace"},
        {"Delete", "Delete"},
        {"Insert", "Insert"},
        {"Home", "Home"},
        {"End", "End"},
        {"PageUp", "Page_Up"},
        {"PageDown", "Page_Down"},
        {"Up", "Up"},
        {"Down", "Down"},
        {"Left", "Left"},
        {"Right", "Right"},
        {"Cmd++", "<Primary>plus"},
        {"Cmd+=", "<Primary>equal"},
        {"Cmd+-", "<Primary>minus"},
        {"Cmd+,", "<Primary>comma"},
        {"Cmd+.", "<Primary>period"},
        {"Cmd+/", "<Primary>slash"},
        {"Cmd+;", "<Primary>semicolon"},
        {"Cmd+'", "<Primary>apostrophe"},
        {"Cmd+[", "<Primary>bracketleft"},
        {"Cmd+]", "<Primary>bracketright"},
        {"Cmd+\\", "<Primary>backslash"},
        {"Cmd+`", "<Primary>grave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        auto shortcut = shell::parse_shortcut(c.shortcut);
        ASSERT_TRUE(shortcut.ok()) << shortcut.error().text;
        EXPECT_EQ(accelerator_for(shortcut.value()), c.accelerator);
    }
}

}  // namespace
}  // namespace velvinor::gtk
