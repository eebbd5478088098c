#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/gtk/menu_facility.hpp"

namespace velvinor::gtk {
namespace {

struct Case {
    std::string shortcut;
    std::optional<std::string> accelerator;  // none: refused
};

TEST(AcceleratorFromShortcut, ConvertsOrRefuses) {
    const Case cases[] = {
        // The View menu's own keys; the first two must stay apart.
        {"Cmd+R", "<Primary>r"},
        {"Cmd+Shift+=", "<Primary><Shift>equal"},
        {"Cmd+=", "<Primary>equal"},
        {"Cmd+-", "<Primary>minus"},
        {"Cmd+0", "<Primary>0"},
        // Spellings of the modifiers, letter case, modifier order.
        {"cmd+r", "<Primary>r"},
        {"Cmd+r", "<Primary>r"},
        {"Command+R", "<Primary>r"},
        {"CmdOrCtrl+R", "<Primary>r"},
        {"Shift+Cmd+R", "<Primary><Shift>r"},
        {"Cmd+Alt+R", "<Primary><Alt>r"},
        {"Option+R", "<Alt>r"},
        // Keys by name, and the plus key itself.
        {"F11", "F11"},
        {"Shift+F1", "<Shift>F1"},
        {"Cmd+F24", "<Primary>F24"},
        {"Cmd+Enter", "<Primary>Return"},
        {"Cmd+PageDown", "<Primary>Page_Down"},
        {"Cmd+Space", "<Primary>space"},
        {"Escape", "Escape"},
        {"Cmd++", "<Primary>plus"},
        {"Cmd+[", "<Primary>bracketleft"},
        {"Cmd+/", "<Primary>slash"},
        // Refused: nothing or no key, unknown parts, doubled modifiers.
        {"", std::nullopt},
        {"Cmd+", std::nullopt},
        {"+", std::nullopt},
        {"Cmd++R", std::nullopt},
        {"Hyper+R", std::nullopt},
        {"Cmd+Cmd+R", std::nullopt},
        {"Cmd+RR", std::nullopt},
        {"Cmd+F0", std::nullopt},
        {"Cmd+F25", std::nullopt},
        {"Cmd+F01", std::nullopt},
        {"Cmd+é", std::nullopt},
        // Shifted symbols depend on the layout; Ctrl is what Cmd means here.
        {"Cmd+!", std::nullopt},
        {"Ctrl+R", std::nullopt},
        {"Cmd+Ctrl+R", std::nullopt},
        // A character key alone, or with Shift only, would eat typing.
        {"R", std::nullopt},
        {"Shift+R", std::nullopt},
        {"=", std::nullopt},
        {"Space", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("shortcut \"" + c.shortcut + "\"");
        auto accelerator = accelerator_from_shortcut(c.shortcut);
        if (c.accelerator) {
            ASSERT_TRUE(accelerator.ok()) << accelerator.error().text;
            EXPECT_EQ(accelerator.value(), *c.accelerator);
        } else {
            ASSERT_FALSE(accelerator.ok()) << "gave " << accelerator.value();
            EXPECT_NE(accelerator.error().text.find(c.shortcut), std::string::npos) << accelerator.error().text;
        }
    }
}

}  // namespace
}  // namespace velvinor::gtk
