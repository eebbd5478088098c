#include "host/window_controls_layout.hpp"

#include <gtest/gtest.h>

namespace velvinor::shell {
namespace {

constexpr auto start = WindowSide::start;
constexpr auto end = WindowSide::end;

TEST(WindowControlsLayout, MenuButtonTakesThePlaceOfTheLayoutsMenu) {
    struct Case {
        const char* layout;
        MenuButtonPlace place;
    };
    const Case cases[] = {
        // The toolkit's own default and GNOME's.
        {"menu:minimize,maximize,close", {start, true}},
        {"appmenu:close", {start, true}},
        {"close,minimize,maximize:menu", {end, true}},
        {"close,minimize,maximize:", {start, false}},
        {":minimize,maximize,close", {start, false}},
        {"close:", {start, false}},
        {"icon,menu:close", {start, false}},
        {"close:menu,minimize", {end, true}},
        {":minimize,menu,close", {end, false}},
        {":close,menu", {end, false}},
        // The first side that names it wins.
        {"menu:menu", {start, true}},
        // Blanks around a name, unknown names and empty entries count for
        // nothing; a layout without a colon is all on the start side.
        {" close , menu :", {start, false}},
        {"spacer,menu,close:", {start, true}},
        {",,menu", {start, true}},
        {"close,menu", {start, false}},
        {"menus:close", {start, false}},
        {"", {start, false}},
        {":", {start, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu_button_place(c.layout), c.place) << '"' << c.layout << '"';
    }
}

TEST(WindowControlsLayout, SideHasButtonsOnlyForNamesTheToolkitDraws) {
    struct Case {
        const char* layout;
        bool start_has;
        bool end_has;
    };
    const Case cases[] = {
        {"close:", true, false},
        {"menu:minimize,maximize,close", false, true},
        {"icon:", true, false},
        {"menu,appmenu,spacer:menu", false, false},
        {"close", true, false},
        {":close:minimize", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout_has_buttons(c.layout, start), c.start_has) << '"' << c.layout << '"';
        EXPECT_EQ(layout_has_buttons(c.layout, end), c.end_has) << '"' << c.layout << '"';
    }
}

}  // namespace
}  // namespace velvinor::shell
