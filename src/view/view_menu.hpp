#pragma once

#include "shell/app.hpp"
#include "shell/menu.hpp"

namespace velvinor {

// The "Новый интерфейс" item, kept as application-wide state so the menu
// handler can set its mark.
struct InterfaceCheckItem {
    shell::MenuRef item;
};

// The standard bar with the View submenu retitled "Вид" and the program's
// six items added to it.
Result<shell::MenuRef> build_view_menu(shell::App& app);

}  // namespace velvinor
