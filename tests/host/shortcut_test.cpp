#include "host/shortcut.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velvinor::shell {
namespace {

struct Case {
    std::string shortcut;
    std::optional<std::string> reading;  // none: refused
};

// The shortcut written back in one spelling: modifiers in a fixed order,
// then the key.
std::string spelled(const Shortcut& shortcut) {
    return std::string(shortcut.primary ? "Cmd+" : "") + (shortcut.shift ? "Shift+" : "") +
           (shortcut.alt ? "Alt+" : "") + shortcut.key;
}

TEST(ParseShortcut, ReadsOrRefuses) {
    const Case cases[] = {
        // The View menu's own keys; the first two must stay apart.
        {"Cmd+R", "Cmd+r"},
        {"Cmd+Shift+=", "Cmd+Shift+="},
        {"Cmd+=", "Cmd+="},
        {"Cmd+-", "Cmd+-"},
        {"Cmd+0", "Cmd+0"},
        // Spellings of the modifiers, letter case, modifier order.
        {"cmd+r", "Cmd+r"},
        {"Cmd+r", "Cmd+r"},
        {"Command+R", "Cmd+r"},
        {"CmdOrCtrl+R", "Cmd+r"},
        {"Shift+Cmd+R", "Cmd+Shift+r"},
        {"Cmd+Alt+R", "Cmd+Alt+r"},
        {"Option+R", "Alt+r"},
        // Keys by name, and the plus key itself.
        {"F11", "F11"},
        {"Shift+F1", "Shift+F1"},
        {"Cmd+F24", "Cmd+F24"},
        {"Cmd+Enter", "Cmd+Enter"},
        {"Cmd+PageDown", "Cmd+PageDown"},
        {"Cmd+Space", "Cmd+Space"},
        {"Escape", "Escape"},
        {"Cmd++", "Cmd++"},
        {"Cmd+[", "Cmd+["},
        {"Cmd+/", "Cmd+/"},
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
        auto shortcut = parse_shortcut(c.shortcut);
        if (c.reading) {
            ASSERT_TRUE(shortcut.ok()) << shortcut.error().text;
            EXPECT_EQ(spelled(shortcut.value()), *c.reading);
        } else {
            ASSERT_FALSE(shortcut.ok()) << "gave " << spelled(shortcut.value());
            EXPECT_NE(shortcut.error().text.find(c.shortcut), std::string::npos) << shortcut.error().text;
        }
    }
}

}  // namespace
}  // namespace velvinor::shell
