#pragma once

#include "shell/app.hpp"

namespace velvinor {

// Carries out a choice of a plain or check item of the menu.
void handle_menu_event(shell::App& app, const shell::MenuEvent& event);

// Applies the remembered zoom to the new main window.
void restore_zoom(shell::App& app, shell::Window& window);

}  // namespace velvinor
