// How the desktop tells the program's windows apart from others and finds
// their launcher: the class and application id of every window, which are
// the program's application id as the desktop entry's name and its
// StartupWMClass are, and the icon the entry installs. Toolkit module only.
#pragma once

#include <string>

namespace velvinor::gtk {

// The icon the desktop entry names and the package installs in the hicolor
// theme.
inline constexpr char app_icon_name[] = "velvinor";

// Before the display opens: the program's name, which the toolkit gives
// each window as its X11 instance name and Wayland application id. Main
// thread.
void name_program(const std::string& app_id);

// Once the display is open: the X11 class of every window, and the icon of
// every window, looked up in the icon theme and also beside the module (a
// build folder's icons, or a prefix's that the desktop does not search).
// Main thread.
void show_identity(const std::string& app_id);

}  // namespace velvinor::gtk
