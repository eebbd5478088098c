#pragma once

#include <string_view>

#include "shell/app.hpp"

namespace velvinor {

// Tells the page it runs in the desktop shell.
inline constexpr std::string_view flag_script =
    "window.__VELVINOR_DESKTOP__ = true; window.__VELVINOR_WINDOW_NAV__ = true; "
    "window.__VELVINOR_TELEGRAM_TABLE__ = true;";

// The settings of the window `main`, loading `start`.
shell::WindowSettings main_window_settings(shell::App& app, const url::Url& start);

// The setup step: subscribes to task links, picks the first page, creates
// the window `main`, applies the remembered zoom and opens a task handed
// over meanwhile.
Status setup_main_window(shell::App& app);

}  // namespace velvinor
