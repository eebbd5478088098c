// The user's way to change the notification answer later: a check item of
// the application menu, "Показывать уведомления", marked while the app may
// show them. The View menu keeps its own six items.
#pragma once

#include "shell/app.hpp"
#include "shell/menu.hpp"

namespace velvinor {

inline constexpr char allow_notifications_item[] = "allow-notifications";

// Adds the item to the application menu of `bar`, the bar's first submenu.
Status add_permission_items(shell::App& app, const shell::MenuRef& bar);

// Carries out a choice of the item; false for any other item.
bool handle_permission_item(shell::App& app, const shell::MenuEvent& event);

}  // namespace velvinor
